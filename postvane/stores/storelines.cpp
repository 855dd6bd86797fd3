#include "postvane/stores/storelines.h"

#include <algorithm>
#include <cstring>

#include "postvane/charsets.h"
#include "postvane/stores/bytesource.h"

StoreLineReader::StoreLineReader(ByteSource& source)
    : source_(source),
      capacity_(static_cast<size_t>(std::min<uint64_t>(kBufferSize, source.Size() + 1))),
      buffer_(new char[capacity_]) {
  source_.Seek(0);
}

bool StoreLineReader::Refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    bufferOffset_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) return false;
  source_.Seek(bufferOffset_ + end_);
  const size_t n = source_.Read(buffer_.get() + end_, capacity_ - end_);
  end_ += n;
  return n > 0;
}

namespace {

// The text of a line of raw bytes without its LF or CR LF.
std::string_view WithoutLineEnd(const char* data, size_t size) {
  if (size > 0 && data[size - 1] == '\n') --size;
  if (size > 0 && data[size - 1] == '\r') --size;
  return std::string_view(data, size);
}

}  // namespace

bool StoreLineReader::Next(StoreLine& line) {
  size_t scanned = 0;  // bytes after begin_ known to hold no LF
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const size_t available = end_ - begin_;
    if (const void* lf = std::memchr(start + scanned, '\n', available - scanned)) {
      const size_t size = static_cast<const char*>(lf) - start + 1;
      line = StoreLine{bufferOffset_ + begin_, size, WithoutLineEnd(start, size), false};
      begin_ += size;
      return true;
    }
    if (available == capacity_) break;  // longer than the buffer
    if (!Refill()) {
      if (available == 0) return false;
      // The last line, without a line end (moved to the front by Refill).
      line = StoreLine{bufferOffset_ + begin_, available, WithoutLineEnd(buffer_.get() + begin_, available), false};
      begin_ = end_;
      return true;
    }
    scanned = available;
  }
  // A line longer than the buffer: keep its beginning, skip to its end.
  cutText_.assign(buffer_.get() + begin_, std::min(kKeptBytes, capacity_));
  line.offset = bufferOffset_ + begin_;
  line.length = 0;
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const size_t available = end_ - begin_;
    if (const void* lf = std::memchr(start, '\n', available)) {
      const size_t size = static_cast<const char*>(lf) - start + 1;
      line.length += size;
      begin_ += size;
      break;
    }
    line.length += available;
    begin_ = end_;
    if (!Refill()) break;
  }
  line.text = cutText_;
  line.cut = true;
  return true;
}

std::string_view FieldValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0) return {};
  return line.substr(name.size());
}

bool IsContinuationLine(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

std::string Capped(std::string_view text, size_t capacity) {
  if (text.size() <= capacity) return std::string(text);
  // Cut between characters when the text is UTF-8 as far as the cut, else
  // at the byte.
  const std::string_view whole = Utf8Prefix(text, capacity);
  if (IsValidUtf8(whole) && capacity - whole.size() < 4) return std::string(whole);
  return std::string(text.substr(0, capacity));
}

void AppendContinuation(std::string& value, std::string_view line, size_t capacity) {
  // A value within a character of its capacity counts as full, so that a
  // long run of continuation lines costs nothing more.
  if (value.size() + 4 > capacity) return;
  std::string joined = value;
  joined.append(line.substr(0, capacity - value.size() + 4));
  value = Capped(joined, capacity);
}

namespace {

// Where the "<" that opens the address is: the first one outside a quoted
// display name ("<b>Evil</b> Name" <a@b>). When a quotation mark is never
// closed, the first "<" of all.
size_t AddressOpening(std::string_view value) {
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '<' && !quoted) {
      return i;
    }
  }
  return quoted ? value.find('<') : std::string_view::npos;
}

// A display name written as one quoted string ("Miller, Bob") without its
// quotation marks and with its backslash escapes undone; any other name as
// it is.
std::string DisplayName(std::string_view name) {
  const size_t first = name.find_first_not_of(" \t");
  const size_t last = name.find_last_not_of(" \t");
  if (first == std::string_view::npos || last - first < 1 || name[first] != '"' || name[last] != '"')
    return std::string(name);
  std::string text;
  for (size_t i = first + 1; i < last; ++i) {
    if (name[i] == '\\' && i + 1 < last) {
      text.push_back(name[++i]);
    } else if (name[i] == '"') {
      return std::string(name);  // more than one quoted string
    } else {
      text.push_back(name[i]);
    }
  }
  return text;
}

}  // namespace

bool SplitAddress(std::string_view value, std::string& name, std::string& address) {
  name.clear();
  address.clear();
  const size_t open = AddressOpening(value);
  if (open == std::string_view::npos || open == 0) return false;
  const size_t close = value.find('>', open + 1);
  const std::string_view inner = value.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
  if (inner.empty()) return false;
  name = DisplayName(value.substr(0, open));
  address = inner;
  return true;
}

void SplitOrWhole(std::string_view value, size_t capacity, std::string& name, std::string& address) {
  if (SplitAddress(value, name, address)) {
    name = Capped(name, capacity);
    address = Capped(address, capacity);
  } else {
    name = address = Capped(value, capacity);
  }
}
