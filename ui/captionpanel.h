// A panel that shows one line of text the program sets while it runs (the
// status bar panels, the file list's caption). It is no label, so walking a
// window to translate it leaves the text alone: the text is translated where
// it is made.
#pragma once

#include <QFrame>
#include <QString>

class TCaptionPanel : public QFrame {
 public:
  explicit TCaptionPanel(QWidget* parent = nullptr);

  void SetText(const QString& text);
  const QString& Text() const { return text_; }
  // The width the panel asks for; it gives way when its bar is narrower.
  void SetPreferredWidth(int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  int preferredWidth_ = -1;
};
