/*
 * Turns a mask of requested buttons into a modal box, and the clicked button back into a result
 * code. Show puts a ButtonSet over the box and offers it the known buttons in a fixed order, which
 * is also the order they are added in. After the box closes, the same set tells which result
 * belongs to the clicked button.
 */
#include "ui/qtmessagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "core/translate.h"
#include "ui/qstringconv.h"

namespace {

QMessageBox::Icon IconFor(MsgKind kind) {
  switch (kind) {
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Confirmation: return QMessageBox::Question;
  }
  // Reached only for a value that is none of the four kinds handled above.
  return QMessageBox::NoIcon;
}

// Remembers which result each added button stands for. The box owns the buttons, so the stored
// pointers are good only while the box exists.
class ButtonSet {
 public:
  ButtonSet(QMessageBox& box, unsigned requested) : box_(box), requested_(requested) {}

  // Adds the button when it was requested.
  void Add(unsigned mask, QMessageBox::ButtonRole role, int result, const std::u16string& text) {
    if (!(requested_ & mask)) return;
    QPushButton* button = box_.addButton(ToQString(text), role);
    buttons_.emplace_back(button, result);
  }
  QAbstractButton* ButtonFor(int result) const {
    for (const auto& [button, r] : buttons_)
      if (r == result) return button;
    return nullptr;
  }
  // The result of the clicked button; fallback when none was clicked.
  int ResultOf(const QAbstractButton* clicked, int fallback) const {
    for (const auto& [button, r] : buttons_)
      if (button == clicked) return r;
    return fallback;
  }

 private:
  QMessageBox& box_;
  unsigned requested_;
  std::vector<std::pair<QAbstractButton*, int>> buttons_;
};

}  // namespace

int TQtMessageBox::Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) {
  // mbDefaultNo is not among the tested flags, so a mask holding nothing else also becomes OK
  // alone.
  if (!(buttons & (mbOK | mbCancel | mbYes | mbNo | mbAbort | mbRetry | mbIgnore | mbAll | mbYesToAll | mbNoToAll)))
    buttons = mbOK;
  QMessageBox box(IconFor(kind), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  ButtonSet set(box, buttons);
  set.Add(mbYes, QMessageBox::YesRole, mrYes, Translate("&Yes"));
  set.Add(mbNo, QMessageBox::NoRole, mrNo, Translate("&No"));
  set.Add(mbOK, QMessageBox::AcceptRole, mrOk, Translate("OK"));
  set.Add(mbCancel, QMessageBox::RejectRole, mrCancel, Translate("Cancel"));
  set.Add(mbAbort, QMessageBox::RejectRole, mrAbort, Translate("&Abort"));
  set.Add(mbRetry, QMessageBox::AcceptRole, mrRetry, Translate("&Retry"));
  set.Add(mbIgnore, QMessageBox::AcceptRole, mrIgnore, Translate("&Ignore"));
  set.Add(mbAll, QMessageBox::AcceptRole, mrAll, Translate("&All"));
  set.Add(mbNoToAll, QMessageBox::NoRole, mrNoToAll, Translate("N&o to all"));
  set.Add(mbYesToAll, QMessageBox::YesRole, mrYesToAll, Translate("Yes to a&ll"));
  // ButtonFor gives null when No was not requested, and qobject_cast passes null through, so the
  // flag then changes nothing.
  if (buttons & mbDefaultNo)
    if (auto* no = qobject_cast<QPushButton*>(set.ButtonFor(mrNo))) box.setDefaultButton(no);
  int escape = MessageBoxEscapeResult(buttons);
  // Without a button for the escape result no escape button is set here, but ResultOf still
  // returns that result if the box closes with no button clicked.
  if (QAbstractButton* b = set.ButtonFor(escape)) box.setEscapeButton(b);
  box.exec();
  return set.ResultOf(box.clickedButton(), escape);
}
