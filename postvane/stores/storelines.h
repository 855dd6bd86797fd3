// Reading the text stores (mbox, Becky, Windows Live Mail) line by line, and
// the header-line patterns their message lists are made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ByteSource;

// One line of a store file.
struct StoreLine {
  uint64_t offset = 0;    // where the line begins in the file
  uint64_t length = 0;    // its bytes, the line end included
  std::string_view text;  // the line without its line end (LF or CR LF); a
                          // line longer than the reader keeps is cut
  bool cut = false;       // text holds only the beginning of the line
};

// Reads a store from the top, one whole line at a time (a line ends after LF;
// the last line may lack one). Memory stays bounded whatever the file holds:
// a line of up to kBufferSize bytes comes whole, a longer one comes with its
// first kKeptBytes only and is skipped to its end. A source smaller than
// kBufferSize gets a buffer of its own size.
class StoreLineReader {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 20;
  static constexpr size_t kKeptBytes = size_t{64} << 10;

  // Reads source from its start; source must outlive the reader.
  explicit StoreLineReader(ByteSource& source);

  // Fills line with the next line; false at the end of the source. The text
  // stays valid until the next call.
  bool Next(StoreLine& line);

 private:
  // Moves the unread bytes to the front and reads more behind them; false
  // when nothing more could be read.
  bool Refill();

  ByteSource& source_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;           // first unread byte in buffer_
  size_t end_ = 0;             // end of the valid bytes in buffer_
  uint64_t bufferOffset_ = 0;  // file offset of buffer_[0]
  std::string cutText_;
};

// The value of a header line that begins with name (for example "Subject: ",
// exact case) and has at least one character after it; empty when the line
// does not begin so. The value is text after name.
std::string_view FieldValue(std::string_view line, std::string_view name);

// True when the line continues the header field above it (it begins with a
// blank or a tab).
bool IsContinuationLine(std::string_view line);

// text cut to at most capacity bytes; UTF-8 text is cut between characters.
std::string Capped(std::string_view text, size_t capacity);

// Appends a continuation line to a header value, keeping at most capacity
// bytes of the result; a value of more than capacity - 4 bytes stays as it is.
void AppendContinuation(std::string& value, std::string_view line, size_t capacity);

// A sender or recipient value of the form 'name <address>' split into its
// parts: name is the text before "<" (trailing blank included), or the text
// of a quoted name ('"Miller, Bob" <address>') without its quotation marks;
// address the text between "<" and ">". A "<" inside a quoted name opens no
// address. False (and both empty) unless both parts hold at least one
// character.
bool SplitAddress(std::string_view value, std::string& name, std::string& address);

// The sender or recipient value split as the message lists show it: the
// parts of SplitAddress, or, when it does not split, the whole value as both
// name and address; each cut to capacity bytes.
void SplitOrWhole(std::string_view value, size_t capacity, std::string& name, std::string& address);
