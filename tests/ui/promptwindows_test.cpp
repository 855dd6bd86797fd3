/*
 * Drives the prompt windows through the core objects that the program calls. With PromptSink set
 * to TQtPrompts, Execute on such an object opens its window and blocks until the window is left,
 * so the user's part is queued with WhenModal before the call. That queued action finds the
 * controls by object name, types and clicks; afterwards the test reads the answer and the values
 * from the core object. Leaving a window by Cancel, Escape or Close must keep the values as they
 * were, and the retry prompt has an answer of its own for each way out.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "core/cdrangedialog.h"
#include "core/clusterdialog.h"
#include "core/prompts.h"
#include "core/sectordialog.h"
#include "tests/ui/modaldriver.h"
#include "ui/cdrangewindow.h"
#include "ui/clusterrangewindow.h"
#include "ui/fatselectwindow.h"
#include "ui/inputwindow.h"
#include "ui/int64spinbox.h"
#include "ui/qtprompts.h"
#include "ui/retryabortignorewindow.h"
#include "ui/sectorrangewindow.h"

namespace {

using testsupport::WhenModal;

// How a test ends a modal dialog.
enum class Leave { Escape, Close };

// Only queues the exit, so it must be called before Execute. The choice is captured by value
// because the action runs after this function has returned.
template <class W>
void LeaveWith(Leave how) {
  WhenModal<W>([how](W* w) {
    if (how == Leave::Escape)
      QTest::keyClick(w, Qt::Key_Escape);
    else
      w->close();
  });
}

// Queues one click on the button of that object name. The pointer is kept until the window is up,
// so the name must live that long, as a literal does.
template <class W>
void ClickWhenModal(const char* button) {
  WhenModal<W>([button](W* w) {
    auto* b = w->template findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
  });
}

// The sink is cleared in the destructor's body, before prompts itself is destroyed.
class PromptWindowsTest : public ::testing::Test {
 protected:
  PromptWindowsTest() { PromptSink = &prompts; }
  ~PromptWindowsTest() override { PromptSink = nullptr; }
  TQtPrompts prompts;
};

TEST_F(PromptWindowsTest, RetryPromptButtonsEscapeAndClose) {
  struct Case {
    const char* button;
    int answer;
  } cases[] = {{"RetryBtn", raRetry},
               {"IgnoreBtn", raIgnore},
               {"AbortBtn", raAbort},
               {"IgnoreAllBtn", raIgnoreAll},
               {"RetryAllBtn", raRetryAll}};
  for (const Case& c : cases) {
    QString message;
    // Capturing by reference works because the action runs inside the Execute call below, in the
    // same round of the loop.
    WhenModal<TRetryAbortIgnoreWindow>([&](TRetryAbortIgnoreWindow* w) {
      message = w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
      w->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
    });
    EXPECT_EQ(RetryAbortIgnoreDlg.Execute(u"Error reading sector!", u"Read error"), c.answer) << c.button;
    EXPECT_EQ(message, QStringLiteral("Error reading sector!"));
  }
  // The two ways out without a button differ: Escape answers Abort, while closing the window
  // answers Retry.
  LeaveWith<TRetryAbortIgnoreWindow>(Leave::Escape);
  EXPECT_EQ(RetryAbortIgnoreDlg.Execute(u"m", u"c"), raAbort);
  LeaveWith<TRetryAbortIgnoreWindow>(Leave::Close);
  EXPECT_EQ(RetryAbortIgnoreDlg.Execute(u"m", u"c"), raRetry);
}

TEST_F(PromptWindowsTest, NumberPromptOkCancelEscapeClose) {
  WhenModal<TInputWindow>([](TInputWindow* w) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("InputEdit"));
    // The window starts with the number passed in, which Execute also uses to hand the result
    // back.
    EXPECT_EQ(edit->text(), QStringLiteral("512"));
    edit->setText(QStringLiteral("2048"));
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  int size = 512;
  EXPECT_TRUE(InputForm.Execute(u"Define sector size", u"Enter sector size", size, IsAcceptedSectorSize));
  EXPECT_EQ(size, 2048);

  // 3000 is refused by IsAcceptedSectorSize. OK still ends the window, but Execute returns false
  // and size keeps the 2048 from before.
  WhenModal<TInputWindow>([](TInputWindow* w) {
    w->findChild<QLineEdit*>(QStringLiteral("InputEdit"))->setText(QStringLiteral("3000"));
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  EXPECT_FALSE(InputForm.Execute(u"c", u"p", size, IsAcceptedSectorSize));  // not a sector size
  EXPECT_EQ(size, 2048);

  ClickWhenModal<TInputWindow>("CancelBtn");
  EXPECT_FALSE(InputForm.Execute(u"c", u"p", size));
  for (Leave how : {Leave::Escape, Leave::Close}) {
    LeaveWith<TInputWindow>(how);
    EXPECT_FALSE(InputForm.Execute(u"c", u"p", size));
  }
  EXPECT_EQ(size, 2048);
}

TEST_F(PromptWindowsTest, FATChoiceListsCopiesAndReturnsLine) {
  TFATSelectDialog dialog;
  // Two copies give three lines, and Choice is the line number: 0 stands for no FAT, 1 and 2 for
  // the copies.
  dialog.FATCount = 2;
  dialog.Choice = 2;
  QStringList shown;
  WhenModal<TFATSelectWindow>([&](TFATSelectWindow* w) {
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("ComboBoxFAT"));
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->setCurrentIndex(0);
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(shown, (QStringList{QStringLiteral("no FAT (consecutive)"), QStringLiteral("FAT 1"),
                                QStringLiteral("FAT 2")}));
  EXPECT_EQ(dialog.Choice, 0);

  // Set to a value that differs from the last answer, so the final check shows that none of the
  // three exits wrote to it.
  dialog.Choice = 1;
  ClickWhenModal<TFATSelectWindow>("CancelBtn");
  EXPECT_FALSE(dialog.Execute());
  for (Leave how : {Leave::Escape, Leave::Close}) {
    LeaveWith<TFATSelectWindow>(how);
    EXPECT_FALSE(dialog.Execute());
  }
  EXPECT_EQ(dialog.Choice, 1);
}

TEST_F(PromptWindowsTest, SectorRangeTakesTypedValuesAndRefusesBadOnes) {
  TSectorDialog dialog;
  // 2^33 sectors do not fit in 32 bits, so the test also covers the 64-bit path from the edits to
  // the results. The highest sector is 8589934591.
  dialog.TotalSectors = int64_t{1} << 33;
  dialog.LowestSector = 0;
  dialog.HighestSector = (int64_t{1} << 33) - 1;
  dialog.InfoText = u"Select the sector range to scan for your logical drives.";
  QString caption, info;
  WhenModal<TSectorRangeWindow>([&](TSectorRangeWindow* w) {
    info = w->findChild<QLabel*>(QStringLiteral("LabelInfo"))->text();
    auto groups = w->findChildren<QGroupBox*>();
    // The group boxes come in the order they were made; the second one belongs to the end sector
    // and names the limit in its title.
    caption = groups.at(1)->title();
    auto* start = w->findChild<TInt64SpinBox*>(QStringLiteral("EditStartSec"));
    auto* end = w->findChild<TInt64SpinBox*>(QStringLiteral("EditEndSec"));
    // The end is lowered first, so that 7000000000 lies inside the drive and is refused only for
    // being after the end.
    end->SetText(QStringLiteral("6000000000"));
    // SetText is not typing, so the signal that makes the window check the value is sent by hand.
    emit end->editingFinished();
    start->SetText(QStringLiteral("7000000000"));  // after the end: put back
    emit start->editingFinished();
    EXPECT_EQ(start->Text(), QStringLiteral("0"));
    start->SetText(QStringLiteral("5000000000"));
    // Apply takes over the typed start without editingFinished. Both ends count: 1000000001
    // sectors of 512 bytes are 512000000512 bytes, or 476.84 GB.
    w->findChild<QPushButton*>(QStringLiteral("ApplyBtn"))->click();
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelSize"))->text(), QStringLiteral("476.84 GB"));
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(info, QStringLiteral("Select the sector range to scan for your logical drives."));
  EXPECT_EQ(caption, QStringLiteral("End sector (max. 8589934591)"));
  EXPECT_EQ(dialog.GetStartSector(), 5000000000);
  EXPECT_EQ(dialog.GetEndSector(), 6000000000);

  WhenModal<TSectorRangeWindow>([](TSectorRangeWindow* w) {
    auto* bar = w->findChild<QSlider*>(QStringLiteral("TrackBarEndSec"));
    // Position 50 is half of 2^33, which is 4294967296. The size of 2048.00 GB shows that the
    // start is 0 again and not the 5000000000 chosen in the window before.
    bar->setValue(50);
    EXPECT_EQ(w->findChild<TInt64SpinBox*>(QStringLiteral("EditEndSec"))->Text(), QStringLiteral("4294967296"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelSize"))->text(), QStringLiteral("2048.00 GB"));
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.GetEndSector(), 4294967296);

  ClickWhenModal<TSectorRangeWindow>("CancelBtn");
  EXPECT_FALSE(dialog.Execute());
  for (Leave how : {Leave::Escape, Leave::Close}) {
    LeaveWith<TSectorRangeWindow>(how);
    EXPECT_FALSE(dialog.Execute());
  }
}

TEST_F(PromptWindowsTest, CDRangeTakesTheChosenTrackAndBoundsTheEdits) {
  TSecDlgCD dialog;
  dialog.TotalSectors = 10000;
  dialog.BytesPerSector = 2048;
  dialog.ClearTracks();
  dialog.AddTrack(u"Track 1 (Data)", 0, 2000);
  // A track is given by its first sector and its length: 6000 + 4000 puts the last sector at 9999,
  // the limit shown in the title later on.
  dialog.AddTrack(u"Track 3 (Data)", 6000, 4000);
  dialog.SelectTrack(0);
  QStringList rows;
  QString endCaption;
  WhenModal<TCDRangeWindow>([&](TCDRangeWindow* w) {
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ListBoxTracks"));
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("ApplyBtn"))->isVisible());
    // Choosing a track moves the edits to its range, so the start becomes 6000 and anything below
    // that is put back.
    list->setCurrentRow(1);
    endCaption = w->findChildren<QGroupBox*>().at(1)->title();
    auto* start = w->findChild<TInt64SpinBox*>(QStringLiteral("EditStartSec"));
    auto* end = w->findChild<TInt64SpinBox*>(QStringLiteral("EditEndSec"));
    EXPECT_EQ(start->Text(), QStringLiteral("6000"));
    start->SetText(QStringLiteral("1000"));  // before the track: put back
    emit start->editingFinished();
    EXPECT_EQ(start->Text(), QStringLiteral("6000"));
    // 6000 to 6511 are 512 sectors with both ends counted, and 512 * 2048 bytes make exactly 1 MB.
    end->SetText(QStringLiteral("6511"));
    emit end->editingFinished();
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelSize"))->text(), QStringLiteral("1.00 MB"));
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(rows, QStringList({QStringLiteral("Track 1 (Data)"), QStringLiteral("Track 3 (Data)")}));
  EXPECT_EQ(endCaption, QStringLiteral("End sector (max. 9999)"));
  // The result is the row in the list and not the number in the track's name: "Track 3" is row 1.
  EXPECT_EQ(dialog.SelectedTrack(), 1);
  EXPECT_EQ(dialog.GetStartSector(), 6000);
  EXPECT_EQ(dialog.GetEndSector(), 6511);

  // Without data tracks the list cannot be used.
  dialog.ClearTracks();
  // Starts as true so that the check for false also proves that the action ran.
  bool listEnabled = true;
  WhenModal<TCDRangeWindow>([&](TCDRangeWindow* w) {
    listEnabled = w->findChild<QListWidget*>(QStringLiteral("ListBoxTracks"))->isEnabled();
    w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_FALSE(listEnabled);
}

TEST_F(PromptWindowsTest, ClusterRangeRefusesEndBeforeStart) {
  TClusterDialog dialog;
  dialog.StartCluster = 2;
  dialog.EndCluster = 1001;
  // Clusters 2 to 1001 are 1000 clusters, or 4096000 bytes, which the label shows as 4 MB.
  dialog.BytesPerCluster = 4096;
  WhenModal<TClusterRangeWindow>([](TClusterRangeWindow* w) {
    auto* start = w->findChild<QLineEdit*>(QStringLiteral("EditStartClus"));
    auto* end = w->findChild<QLineEdit*>(QStringLiteral("EditEndClus"));
    auto* ok = w->findChild<QPushButton*>(QStringLiteral("OKBtn"));
    EXPECT_EQ(start->text(), QStringLiteral("2"));
    EXPECT_EQ(end->text(), QStringLiteral("1001"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelSize"))->text(), QStringLiteral("4 MB"));
    // The keys are added behind the 2 already in the edit. 2000 is after the end of 1001, so OK is
    // disabled and the click that follows does nothing.
    QTest::keyClicks(start, QStringLiteral("000"));  // "2000": after the end
    EXPECT_FALSE(ok->isEnabled());
    ok->click();
    EXPECT_TRUE(w->isVisible());
    start->clear();
    QTest::keyClicks(start, QStringLiteral("1x"));  // letters: the old start stays
    // Cuts the end from 1001 to 100. OK is enabled because the start still counts as 2; neither
    // the "1" on the way nor "1x" was taken over.
    QTest::keyClick(end, Qt::Key_Backspace);
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.StartCluster, 2u);
  EXPECT_EQ(dialog.EndCluster, 100u);

  WhenModal<TClusterRangeWindow>([](TClusterRangeWindow* w) {
    // The window opens on the range the last OK left, 2 to 100. This position puts the start in
    // its middle: 2 + 98 / 2 = 51.
    w->findChild<QSlider*>(QStringLiteral("TrackBarStartClus"))->setValue(25);
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("EditStartClus"))->text(), QStringLiteral("51"));
    w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.StartCluster, 51u);

  ClickWhenModal<TClusterRangeWindow>("CancelBtn");
  EXPECT_FALSE(dialog.Execute());
  for (Leave how : {Leave::Escape, Leave::Close}) {
    LeaveWith<TClusterRangeWindow>(how);
    EXPECT_FALSE(dialog.Execute());
  }
  // The three exits above left both ends as the last OK had set them.
  EXPECT_EQ(dialog.StartCluster, 51u);
  EXPECT_EQ(dialog.EndCluster, 100u);
}

}  // namespace
