// The viewer's picture control: shows one picture either fitted into its
// own size with its proportions kept, or at its natural size (the scroll
// box around it then scrolls). A click runs the control's action.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

class TPictureView : public QWidget {
 public:
  explicit TPictureView(QWidget* parent = nullptr);

  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }
  // Fitted (true) or natural size (false).
  void SetFit(bool fit);
  bool Fit() const { return fit_; }
  void SetClickAction(std::function<void()> action) { action_ = std::move(action); }
  // Where the picture is drawn inside the control.
  QRect PictureRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage image_;
  bool fit_ = true;
  std::function<void()> action_;
};
