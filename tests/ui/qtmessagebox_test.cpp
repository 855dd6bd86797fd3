/*
 * Checks that TQtMessageBox turns each way of answering a message box into the matching mr result.
 * Show does not return until the box is answered, so each test first hands WhenModal a callback.
 * That callback receives the open QMessageBox, looks at it or answers it, and the test then
 * compares what Show returned.
 */
#include "ui/qtmessagebox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/ui/modaldriver.h"

namespace {

using testsupport::WhenModal;

// Compares the whole button text, including the ampersand that marks the shortcut key, so the
// cases spell "&Yes" and not "Yes". Gives null when no button matches.
QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(QtMessageBox, EachButtonGivesItsResult) {
  struct Case {
    unsigned buttons;
    const char* click;
    int result;
  } cases[] = {{mbOK, "OK", mrOk},
               {mbYes | mbNo, "&Yes", mrYes},
               {mbYes | mbNo, "&No", mrNo},
               {mbYes | mbNo | mbCancel, "Cancel", mrCancel},
               {mbAbort | mbRetry | mbIgnore, "&Retry", mrRetry},
               {mbAbort | mbRetry | mbIgnore, "&Ignore", mrIgnore},
               {mbAbort | mbRetry | mbIgnore, "&Abort", mrAbort},
               {mbYes | mbNo | mbAll, "&All", mrAll},
               {mbYes | mbYesToAll | mbNoToAll, "Yes to a&ll", mrYesToAll},
               {mbYes | mbYesToAll | mbNoToAll, "N&o to all", mrNoToAll}};
  for (const Case& c : cases) {
    TQtMessageBox box;
    // Stays false if the callback never runs, so the check after Show also proves that a box was
    // opened.
    bool seen = false;
    WhenModal<QMessageBox>([&](QMessageBox* m) {
      seen = m->text() == QStringLiteral("Overwrite existing file?") && m->windowTitle() == QStringLiteral("Save");
      QAbstractButton* b = ButtonWithText(m, QString::fromUtf8(c.click));
      ASSERT_NE(b, nullptr) << c.click;
      b->click();
    });
    EXPECT_EQ(box.Show(u"Overwrite existing file?", u"Save", MsgKind::Confirmation, c.buttons), c.result) << c.click;
    EXPECT_TRUE(seen);
  }
}

// Escape and closing must agree: Cancel wins when it is offered, No stands in when there is only
// Yes and No, and a lone OK gives mrOk.
TEST(QtMessageBox, EscapeAndCloseGiveCancelOrNo) {
  struct Case {
    unsigned buttons;
    int result;
  } cases[] = {{mbOK, mrOk}, {mbOK | mbCancel, mrCancel}, {mbYes | mbNo, mrNo}, {mbYes | mbNo | mbCancel, mrCancel}};
  for (const Case& c : cases) {
    for (bool escape : {true, false}) {
      TQtMessageBox box;
      WhenModal<QMessageBox>([escape](QMessageBox* m) {
        if (escape)
          QTest::keyClick(m, Qt::Key_Escape);
        else
          m->close();
      });
      EXPECT_EQ(box.Show(u"text", u"", MsgKind::Warning, c.buttons), c.result)
          << c.buttons << (escape ? " escape" : " close");
    }
  }
}

TEST(QtMessageBox, EnterChoosesNoWhenNoIsTheDefault) {
  for (const unsigned extra : {0u, unsigned{mbDefaultNo}}) {
    TQtMessageBox box;
    WhenModal<QMessageBox>([](QMessageBox* m) { QTest::keyClick(m, Qt::Key_Return); });
    const int result = box.Show(u"Erase?", u"", MsgKind::Confirmation, mbYes | mbNo | extra);
    // Without mbDefaultNo the test only demands that Enter does not give mrNo.
    if (extra)
      EXPECT_EQ(result, mrNo);
    else
      EXPECT_NE(result, mrNo);
  }
}

TEST(QtMessageBox, IconFollowsKind) {
  struct Case {
    MsgKind kind;
    QMessageBox::Icon icon;
  } cases[] = {{MsgKind::Information, QMessageBox::Information},
               {MsgKind::Warning, QMessageBox::Warning},
               {MsgKind::Error, QMessageBox::Critical},
               {MsgKind::Confirmation, QMessageBox::Question}};
  for (const Case& c : cases) {
    TQtMessageBox box;
    // NoIcon is not among the expected icons, so a callback that never ran would fail the
    // comparison.
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    WhenModal<QMessageBox>([&](QMessageBox* m) {
      shown = m->icon();
      m->close();
    });
    box.Show(u"t", u"c", c.kind, 0);
    EXPECT_EQ(shown, c.icon);
  }
}

}  // namespace
