/*
 * Shows the branding picture with a progress bar drawn over its bottom edge. The constructor
 * settles picture, colour, size and position. After that StepProgress raises counter_, and BarRect
 * derives the filled part from counter_, maximum_ and the window size. paintEvent uses the same
 * BarRect, so what is drawn and what is repainted agree.
 */
#include "ui/splashdialog.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/debugbox.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "ui/qstringconv.h"
#include "ui/tcolor.h"

namespace {

// The window's size when the picture is missing.
constexpr int kNoPictureWidth = 400;
constexpr int kNoPictureHeight = 240;

QImage ReadPicture(const std::string& path) {
  QImageReader reader(PathToQString(path));
  // The picture's format is taken from its bytes, not from the .bmp extension.
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (image.isNull())
    DebugOutput("TSplashDialog.FormCreate: cannot show " + path + ": " + reader.errorString().toStdString(), 1);
  return image;
}

}  // namespace

TSplashDialog::TSplashDialog(QWidget* parent, TOEMIniabstract* branding, const std::string& programFolder)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setCursor(Qt::BusyCursor);
  if (!branding) branding = OEMIni;
  const TColor color = branding ? ReadOEMKey(*branding, oemkeys::splashProgressBarColor)
                                : oemkeys::splashProgressBarColor.def;
  barColor_ = ToQColor(color);
  if (!barColor_.isValid()) barColor_ = Qt::white;

  const std::string folder = programFolder.empty() ? ProgramFolder() : programFolder;
  picture_ = ReadPicture(folder + "resources/splash.bmp");
  setFixedSize(picture_.isNull() ? QSize(kNoPictureWidth, kNoPictureHeight) : picture_.size());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

void TSplashDialog::StepProgress() {
  const QRect before = BarRect();
  ++counter_;
  const QRect after = BarRect();
  // Painted at once: the steps come while no events are processed.
  if (isVisible() && after != before) repaint(after);
}

QRect TSplashDialog::BarRect() const {
  if (counter_ <= 0) return {};
  const int w = width(), h = height();
  // One past the last filled column.
  long right = w - 2;
  // At 400 pixels wide with a maximum of 100, step 50 gives 396 * 50 / 100 = 198, so right is 197
  // and the bar covers x = 2 to 196. The double keeps the product from overflowing an int.
  if (maximum_ > 0) right = std::lround(double(w - 4) * counter_ / maximum_) - 1;
  // Steps beyond the maximum stop here, 2 pixels before the edge.
  right = std::min<long>(right, w - 2);
  if (right <= 2) return {};
  return QRect(2, h - 5, static_cast<int>(right) - 2, 3);
}

void TSplashDialog::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (!picture_.isNull())
    painter.drawImage(QPoint(0, 0), picture_);
  else
    painter.fillRect(rect(), palette().window());
  const QRect bar = BarRect();
  if (!bar.isEmpty()) painter.fillRect(bar, barColor_);
}
