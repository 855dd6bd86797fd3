#include "postvane/stores/netscapextractor.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "postvane/stores/bytesource.h"
#include "postvane/stores/storelines.h"

namespace {

constexpr std::string_view kSeparator = "From ";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// Reads the parts of a separator line the way the scanf conversions "%s" and
// "%d" do: each skips white space first.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  // A word of at least one character that is not white space.
  bool Word() {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
    return pos_ > start;
  }
  // A decimal number with an optional sign.
  bool Number() {
    SkipBlanks();
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return pos_ > start;
  }
  bool Literal(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The date of a separator line "From sender weekday month day hh:mm:ss ...":
// everything after the envelope sender, when the line holds a time of day.
std::optional<std::string_view> SeparatorDate(std::string_view line) {
  Fields time(line.substr(kSeparator.size()));
  if (!(time.Word() && time.Word() && time.Word() && time.Number() && time.Number() && time.Literal(':') &&
        time.Number() && time.Literal(':') && time.Number()))
    return std::nullopt;
  Fields date(line.substr(kSeparator.size()));
  date.Word();
  date.SkipBlanks();
  if (date.Rest().empty()) return std::nullopt;
  return date.Rest();
}

}  // namespace

void NetscapeXtractor::Scan(ByteSource& source, const FoundMail& found) {
  StoreLineReader reader(source);
  StoreLine line;
  TextStoreHeaders headers;
  bool started = false;
  bool inHeader = false;
  uint64_t start = 0;
  uint64_t end = 0;
  while (reader.Next(line)) {
    end = line.offset + line.length;
    if (line.text.substr(0, kSeparator.size()) == kSeparator) {
      if (started && !found(DecodedRow(headers, Recipient::kWholeValue), MailSpan{start, line.offset - start}))
        return;
      headers.Clear();
      if (const std::optional<std::string_view> date = SeparatorDate(line.text)) headers.SetDate(*date);
      started = true;
      inHeader = true;
      start = line.offset;
      continue;
    }
    if (!inHeader) continue;
    if (line.text.empty()) {
      inHeader = false;
      continue;
    }
    headers.TakeLine(line.text);
  }
  if (started) found(DecodedRow(headers, Recipient::kWholeValue), MailSpan{start, end - start});
}
