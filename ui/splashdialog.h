// The splash window: the branding picture while the program starts, with a
// thin progress bar along its bottom edge.
#pragma once

#include <QWidget>

class TSplashDialog : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashDialog(QWidget* parent = nullptr);

  // The number of steps that fill the bar.
  void SetMaximum(int maximum) { maximum_ = maximum; }
  int Maximum() const { return maximum_; }
  // Advances the bar by one step.
  void StepProgress();
  int Counter() const { return counter_; }

 private:
  int maximum_ = 0;
  int counter_ = 0;
};
