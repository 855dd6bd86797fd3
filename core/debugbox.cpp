/*
 * Sends log lines to an attached window and to a file opened by CreateDebugFile. RecordLogLine
 * filters by level and calls Add, which shows the line first and then writes it to the descriptor.
 * Caption, size, corner and visibility are stored in the object, so they can be set before a
 * window exists; SetWindow applies them. A failed write clears both descriptor and file name, and
 * logging goes on in the window alone until CreateDebugFile opens a file again.
 */
#include "core/debugbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/strformat.h"

namespace {

std::string TimeText(const char* fmt) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  // strftime returns 0 when the text does not fit in buf, which gives an empty string here.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

// write may take only part of the text, so the loop advances by what was taken and retries after a
// signal. A result of 0 counts as failure, otherwise the loop might never end.
bool WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string LongTimeText() { return TimeText("%X"); }
std::string ShortDateText() { return TimeText("%x"); }

TDebugBox::TDebugBox() = default;

// A failed close is reported to the window, so an attached window must outlive this object or be
// detached first with SetWindow(nullptr).
TDebugBox::~TDebugBox() {
  if (fd_ >= 0 && ::close(fd_) != 0) {
    fileName_.clear();
    AddToWindow(StrFormat("EXCEPTION occured closing debug output file: %s at address: %p (TDebugbox.Destroy)",
                          std::strerror(errno), static_cast<void*>(this)));
  }
  fd_ = -1;
}

void TDebugBox::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TDebugBox::CreateDebugFile(const std::string& name) {
  // Returns before CloseFile, so an empty name leaves a log that is already open untouched.
  if (name.empty()) return;
  CloseFile();
  fileName_ = name;
  // O_NOFOLLOW: a planted symlink in the current folder cannot redirect the log.
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::string header = "\r\n" + std::string(20, '-') + " NEW SESSION " + std::string(20, '-') + "\r\n" +
                       ShortDateText() + " - " + LongTimeText() + "\r\n" + std::string(60, '-') + "\r\n";
  if (fd_ < 0 || !WriteAll(fd_, header)) {
    // Saved first because close can overwrite errno.
    int err = errno;
    CloseFile();
    fileName_.clear();
    AddToWindow(StrFormat("EXCEPTION occured creating debug output file: %s at address: %p (TDebugbox.Create)",
                          std::strerror(err), static_cast<void*>(this)));
  }
}

void TDebugBox::AddToWindow(const std::string& line) {
  if (!window_) return;
  try {
    window_->AddLine(line);
  } catch (...) {
    // A failing window must never stop logging.
  }
}

bool TDebugBox::WriteFileLine(const std::string& line) {
  // Each line goes out with one write(2): nothing is buffered in the process,
  // so the file is complete even when the program dies.
  return WriteAll(fd_, line + "\r\n");
}

void TDebugBox::Add(const std::string& line) {
  std::string out = timeStamp_ ? LongTimeText() + " - " + line : line;
  AddToWindow(out);
  if (!fileName_.empty() && fd_ >= 0 && !WriteFileLine(out)) {
    int err = errno;
    CloseFile();
    // The failure line goes through AddToWindow, not Add, so it cannot trigger another file write.
    fileName_.clear();
    AddToWindow(StrFormat("EXCEPTION occured writing debug output: %s at address: %p (TDebugbox.Add)",
                          std::strerror(err), static_cast<void*>(this)));
  }
}

void TDebugBox::SetWindow(IDebugBoxWindow* window) {
  window_ = window;
  if (!window_) return;
  window_->SetCaption(caption_);
  window_->SetSize(width_, height_);
  // The corner is set after the size, since a right or bottom corner position depends on the
  // window's extent.
  window_->MoveToCorner(position_);
  window_->SetShown(visible_);
}

void TDebugBox::SetVisible(bool v) {
  visible_ = v;
  if (!window_) return;
  window_->SetShown(false);
  if (v) {
    window_->SetSize(width_, height_);
    window_->MoveToCorner(position_);
    window_->SetShown(true);
  }
}

void TDebugBox::SetWidth(int w) {
  width_ = w;
  if (window_) {
    window_->SetSize(width_, height_);
    window_->MoveToCorner(position_);
  }
}

void TDebugBox::SetHeight(int h) {
  height_ = h;
  if (window_) {
    window_->SetSize(width_, height_);
    window_->MoveToCorner(position_);
  }
}

void TDebugBox::SetPosition(TPositions p) {
  position_ = p;
  if (window_) window_->MoveToCorner(position_);
}

void TDebugBox::SetCaption(const std::string& c) {
  caption_ = c;
  if (window_) window_->SetCaption(caption_);
}

void RecordLogLine(TDebugBox* box, int filterLevel, const std::string& text, uint8_t level, bool timed) {
  // With filterLevel 3, level 3 is recorded and level 4 dropped; a negative filter drops even
  // level 0.
  if (!box || level > filterLevel) return;
  try {
    box->Add(timed ? text + "   " + LongTimeText() : text);
  } catch (...) {
  }
}

// The address is that of the exception object, not of the code that threw it.
std::string ExceptionLogText(const std::string& where, const std::exception& e, const char* tag) {
  return StrFormat("%s: %s occured %s at address: %p", where.c_str(), tag, e.what(), static_cast<const void*>(&e));
}
