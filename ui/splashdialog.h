// The splash window: the branding picture while the program starts, with a
// thin progress bar along its bottom edge that the find dialog steps while it
// reads the registered file types.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <string>

class TOEMIniabstract;

class TSplashDialog : public QWidget {
  Q_OBJECT

 public:
  // A borderless window, centred on the screen, sized to the picture
  // "resources/splash.bmp" of programFolder (empty: the program folder). The
  // bar takes its colour from the branding key splashProgressBarColor
  // (branding nullptr: the global branding settings). A picture that cannot
  // be read is logged; the window then shows without it at 400 x 240.
  explicit TSplashDialog(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr,
                         const std::string& programFolder = {});

  // The number of steps that fill the bar.
  void SetMaximum(int maximum) { maximum_ = maximum; }
  int Maximum() const { return maximum_; }
  // Advances the bar by one step and paints it at once.
  void StepProgress();
  int Counter() const { return counter_; }

  // The part of the bar filled so far (empty before the first step): 3 pixels
  // high, from x = 2 and y = client height - 5 up to the width that counter
  // / maximum of (client width - 4) gives, never past 2 pixels before the
  // right edge. With a maximum of 0 or less the first step fills it whole.
  QRect BarRect() const;
  QColor BarColor() const { return barColor_; }
  // The picture shown; a null image when it could not be read.
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QColor barColor_;
  int maximum_ = 0;
  int counter_ = 0;
};
