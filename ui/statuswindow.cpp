/*
 * Shows the state of a TStatusDialog and passes the user's actions back to it. The constructor
 * builds the widgets and registers the window as the dialog's view; from then on the Set methods
 * only copy values into widgets. Cancel and Escape go to CancelBtnClick, closing goes to
 * FormClose. Minimizing this window minimizes the program's other visible windows, and an
 * application-wide event filter brings them back when one of them is restored.
 * applicationMinimized_ tells whether that filter is installed.
 */
#include "ui/statuswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <cmath>

#include "core/translate.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

// A small picture of a folder being searched: a magnifier that circles over
// a folder, one step per frame.
class TSearchAnimation : public QWidget {
 public:
  explicit TSearchAnimation(QWidget* parent) : QWidget(parent) { setFixedSize(80, 60); }
  void SetFrame(int frame) {
    frame_ = frame;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(140, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(10, 22, 50, 32);
    p.drawRect(10, 16, 20, 8);
    // Frame 1 gives angle 0 and puts the lens at (53, 34). kAnimationFrames steps make one full
    // turn, so the frame after the last falls on the first again.
    double angle = 2 * 3.14159265 * (frame_ - 1) / TStatusDialog::kAnimationFrames;
    QPointF centre(35 + 18 * std::cos(angle), 34 + 10 * std::sin(angle));
    p.setPen(QPen(Qt::darkGray, 3));
    p.setBrush(QColor(200, 230, 255, 180));
    p.drawEllipse(centre, 9, 9);
    p.drawLine(centre + QPointF(6, 6), centre + QPointF(14, 14));
  }

 private:
  int frame_ = 1;
};

// Only a reference to the dialog is kept, and the destructor still uses it, so the dialog must
// outlive this window.
TStatusWindow::TStatusWindow(TStatusDialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("StatusDialog"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFixedSize(499, 300);

  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* text = new QVBoxLayout;
  for (int i = 0; i < 4; ++i) {
    lines_[i] = new QLabel(bevel);
    lines_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    text->addWidget(lines_[i]);
  }
  lines_[0]->setWordWrap(true);
  // Room for two lines is reserved from the start, so the rows below do not move when the text
  // wraps.
  lines_[0]->setMinimumHeight(2 * fontMetrics().lineSpacing());
  bar_ = new QProgressBar(bevel);
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  text->addWidget(bar_);
  timeLabel_ = new QLabel(bevel);
  timeLabel_->setObjectName(QStringLiteral("Label5"));
  text->addWidget(timeLabel_);
  text->addStretch();
  animation_ = new TSearchAnimation(bevel);
  animation_->setObjectName(QStringLiteral("Animate1"));
  auto* inner = new QHBoxLayout(bevel);
  inner->addLayout(text, 1);
  inner->addWidget(animation_, 0, Qt::AlignTop);

  cancel_ = MakeDialogButton(this, Translate("Cancel"), "CancelBtn");
  // Keeps Enter from choosing Cancel as the dialog's automatic default button.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.CancelBtnClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bevel, 1);
  layout->addLayout(buttons);

  // Comes last because the dialog may call the Set methods once it has a view, and they use the
  // widgets without testing for null.
  dialog_.SetView(this);
}

TStatusWindow::~TStatusWindow() {
  // The filter is on the application object only between minimizing and restoring.
  if (applicationMinimized_) qApp->removeEventFilter(this);
  dialog_.SetView(nullptr);
}

void TStatusWindow::SetCaption(const std::u16string& caption) { setWindowTitle(ToQString(caption)); }

void TStatusWindow::SetLine(int line, const std::u16string& text) {
  // A line number outside 0 to 3 is ignored.
  if (line >= 0 && line < 4) lines_[line]->setText(ToQString(text));
}

void TStatusWindow::SetProgressVisible(bool visible) { bar_->setVisible(visible); }
void TStatusWindow::SetProgressPosition(int percent) { bar_->setValue(percent); }
void TStatusWindow::SetTimeRemainingText(const std::u16string& text) { timeLabel_->setText(ToQString(text)); }
void TStatusWindow::SetAnimationVisible(bool visible) { animation_->setVisible(visible); }
void TStatusWindow::SetAnimationFrame(int frame) { animation_->SetFrame(frame); }

void TStatusWindow::SetShown(bool shown) {
  if (!shown) {
    hide();
    return;
  }
  show();
  raise();
  activateWindow();
}

// QDialog calls this for Escape. The base version is left out, so the window stays until the
// dialog hides it.
void TStatusWindow::reject() { dialog_.CancelBtnClick(); }

void TStatusWindow::closeEvent(QCloseEvent* event) {
  // QDialog's own close handler would go through reject and so count as Cancel. Here the dialog is
  // told of the close, and the window then goes away.
  dialog_.FormClose();
  event->accept();
}

void TStatusWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The flag keeps a further state change from minimizing everything again while the program is
  // already minimized.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !applicationMinimized_) MinimizeApplication();
}

void TStatusWindow::MinimizeApplication() {
  applicationMinimized_ = true;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible() && !w->isMinimized()) w->showMinimized();
  // Installed after the loop, so the state changes made by the loop do not pass through the
  // filter.
  qApp->installEventFilter(this);
}

bool TStatusWindow::eventFilter(QObject* watched, QEvent* event) {
  if (applicationMinimized_ && event->type() == QEvent::WindowStateChange) {
    // An application filter sees the events of every object, so the cast sorts out those that are
    // not widgets and isWindow sorts out child widgets. The first window that is no longer
    // minimized restores the rest.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow() && !w->isMinimized()) RestoreApplication();
  }
  // The filter only watches; false lets the event go on to its receiver.
  return false;
}

void TStatusWindow::RestoreApplication() {
  // The flag and the filter go first, because showNormal causes more state changes that would
  // otherwise lead back into this method.
  applicationMinimized_ = false;
  qApp->removeEventFilter(this);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isMinimized()) w->showNormal();
  if (isMinimized()) showNormal();
}
