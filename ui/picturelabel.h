// A picture on a tool bar that may act as a button: with an action it shows
// the hand cursor and runs the action when clicked, without one it is a
// plain picture.
#pragma once

#include <QLabel>
#include <functional>

class TPictureLabel : public QLabel {
 public:
  explicit TPictureLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  // The click action; an empty function makes the picture passive.
  void SetAction(std::function<void()> action);
  bool HasAction() const { return static_cast<bool>(action_); }
  // Whether the label holds a picture.
  bool HasPicture() const { return !pixmap().isNull(); }
  // Makes the pixels of the branding transparent colour see-through.
  void MakeTransparent();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> action_;
};
