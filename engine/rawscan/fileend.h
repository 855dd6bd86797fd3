// End detection of found files while the raw scan reads them: the bytes of a
// JPEG, PNG, GIF, PDF, HTML or MPEG program stream file are fed from its
// first byte on, in the pieces the scan reads, and its structure tells where
// the file ends. Each scanner keeps only a few bytes of state, so a file of
// any size costs no memory, and a damaged structure just gives no end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class TStream;

class TFileEndScanner {
 public:
  virtual ~TFileEndScanner() = default;

  // Feeds the next n bytes of the file. Returns the file's length in bytes
  // once its end lies within the bytes fed so far, else -1; once an end was
  // returned, or the structure turned out to be damaged, further bytes
  // change nothing.
  int64_t Feed(const uint8_t* data, size_t n);
  // The length to keep when the file is cut after the bytes fed so far
  // (the next file begins there, or the medium or the size limit ends): the
  // end found, or for formats whose end is the last of several marks (PDF),
  // the last mark fed; -1 when none is known.
  virtual int64_t EndAtCut() const { return end_; }
  // The bytes fed so far.
  int64_t Position() const { return pos_; }

 protected:
  // Handles the bytes from data + i on and moves i past what it used; at
  // least one byte when i < n.
  virtual void Consume(const uint8_t* data, size_t n, size_t& i) = 0;
  // Ends the file at length bytes.
  void SetEnd(int64_t length) { end_ = length; }
  void SetDamaged() { damaged_ = true; }

  int64_t pos_ = 0;

 private:
  int64_t end_ = -1;
  bool damaged_ = false;
};

// A new scanner for files of that extension ("JPG", "PNG", "GIF", "PDF",
// "HTM", "MPG"); nullptr for a type whose end is not detected this way.
std::unique_ptr<TFileEndScanner> CreateFileEndScanner(std::string_view extension);

// Feeds the first limit bytes of stream (from its position) to scanner in
// large pieces and returns scanner.EndAtCut() at the end of the stream, the
// limit, or the first end found. Read errors end the feeding.
int64_t FindFileEnd(TFileEndScanner& scanner, TStream& stream, int64_t limit);
