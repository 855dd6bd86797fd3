// The log's window: a small, sizeable, stay-on-top window that lists the
// newest log lines with the last one selected. It keeps at most a fixed
// number of lines; the log file keeps everything.
#pragma once

#include <QWidget>
#include <string>

#include "core/debugbox.h"

class QListView;
class QTimer;
class TDebugLinesModel;

class TDebugBoxWindow : public QWidget, public IDebugBoxWindow {
  Q_OBJECT

 public:
  static constexpr int kDefaultMaxLines = 10000;

  // A hidden top-level window of 250 x 200 pixels that keeps the newest
  // maxLines lines.
  explicit TDebugBoxWindow(int maxLines = kDefaultMaxLines);
  ~TDebugBoxWindow() override;

  // Appends the line (UTF-8), dropping the oldest one when the list is full.
  // The newest line is selected and scrolled to at the next pass of the
  // event loop, once for all lines added until then.
  void AddLine(const std::string& line) override;
  void SetCaption(const std::string& caption) override;
  // Resizes the window's client area.
  void SetSize(int width, int height) override;
  // Moves the window, frame included, into the corner of the available area
  // of its screen; does nothing without a screen.
  void MoveToCorner(TPositions position) override;
  void SetShown(bool shown) override;

 private:
  void SelectLastLine();

  TDebugLinesModel* model_;
  QListView* list_;
  QTimer* selectTimer_;
};
