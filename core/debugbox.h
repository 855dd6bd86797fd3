// The process-wide diagnostic log: a list of lines shown in an optional
// window and, when a log file is open, appended and flushed line by line.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

enum TPositions { poTopLeft = 0, poBottomLeft = 1, poTopRight = 2, poBottomRight = 3 };

// The window that shows the log's lines. The log itself has no GUI: the
// program registers a window when it has one; without it lines are only kept
// in the file.
class IDebugBoxWindow {
 public:
  virtual ~IDebugBoxWindow() = default;
  // Appends a line and scrolls to it.
  virtual void AddLine(const std::string& line) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetSize(int width, int height) = 0;
  // Moves the window to the given screen corner, keeping its size.
  virtual void MoveToCorner(TPositions position) = 0;
  virtual void SetShown(bool shown) = 0;
};

class TDebugBox {
 public:
  TDebugBox();
  ~TDebugBox();
  TDebugBox(const TDebugBox&) = delete;
  TDebugBox& operator=(const TDebugBox&) = delete;

  // Opens (creates or truncates) the log file and writes the session header.
  // An empty name does nothing. On failure file logging stops and a failure
  // line is added to the window.
  void CreateDebugFile(const std::string& name);
  // Records one line: to the window and, when a file is open, to the file.
  void Add(const std::string& line);

  // Attaches the window (not owned; nullptr detaches) and applies the
  // current caption, size, position and visibility to it.
  void SetWindow(IDebugBoxWindow* window);
  IDebugBoxWindow* Window() const { return window_; }

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  int Width() const { return width_; }
  void SetWidth(int w);
  int Height() const { return height_; }
  void SetHeight(int h);
  TPositions Position() const { return position_; }
  void SetPosition(TPositions p);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& c);
  bool TimeStamp() const { return timeStamp_; }
  void SetTimeStamp(bool t) { timeStamp_ = t; }
  // The open log file's name; empty when none is open.
  const std::string& FileName() const { return fileName_; }

 private:
  void CloseFile();
  bool WriteFileLine(const std::string& line);
  void AddToWindow(const std::string& line);

  IDebugBoxWindow* window_ = nullptr;
  TPositions position_ = poTopRight;
  bool visible_ = false;
  int width_ = 250;
  int height_ = 200;
  std::string caption_ = "Debug Box";
  bool timeStamp_ = false;
  std::string fileName_;
  int fd_ = -1;
};

// The single log (nullptr until start-up creates it) and the level filter.
extern TDebugBox* DebugBox;
extern int DebugLevel;

// Records text when the log exists and level <= DebugLevel. Never throws.
void DebugOutput(const std::string& text, uint8_t level);
// As DebugOutput, with three blanks and the current time appended.
void DebugOutputTimed(const std::string& text, uint8_t level);
// Logs "<where>: <tag> occured <what> at address: <p>" (timed); the tag
// tells apart the handlers of one function.
void DebugException(const std::string& where, const std::exception& e, uint8_t level = 1,
                    const char* tag = "EXCEPTION");

// Records text in box when box is set and level <= filterLevel; with timed,
// three blanks and the current time are appended (built only when the line
// passes). Never throws. The global routines above use it with the
// program's log and level.
void RecordLogLine(TDebugBox* box, int filterLevel, const std::string& text, uint8_t level, bool timed);
// The text DebugException records.
std::string ExceptionLogText(const std::string& where, const std::exception& e, const char* tag = "EXCEPTION");

// The current time and date in the system's long time and short date forms.
std::string LongTimeText();
std::string ShortDateText();
