#include "postvane/rfc2047.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "postvane/charsets.h"
#include "postvane/encoding.h"
#include "postvane/stringutils.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string DecodeQ(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_') {
      out.push_back(' ');
    } else if (s[i] == '=' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Base64 with or without padding; nullopt when a character is not of the
// alphabet.
std::optional<std::string> DecodeB(std::string_view s) {
  while (!s.empty() && s.back() == '=') s.remove_suffix(1);
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : s) {
    const int v = Base64Value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// One piece of a header value: plain text or the bytes of an encoded word.
struct Piece {
  bool encoded = false;
  std::string charset;  // encoded words only
  std::string bytes;
};

// Finds the first occurrence of a pattern at or after a position, for
// positions that never go back, so that scanning a whole value stays linear.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view value, bool (*matchAt)(std::string_view, size_t))
      : value_(value), matchAt_(matchAt) {}
  // The first position at or after pos where the pattern matches, or npos.
  size_t From(size_t pos) {
    if (!valid_ || (found_ != std::string_view::npos && found_ < pos)) {
      found_ = std::string_view::npos;
      for (size_t i = pos; i < value_.size(); ++i) {
        if (matchAt_(value_, i)) {
          found_ = i;
          break;
        }
      }
      valid_ = true;
    }
    return found_;
  }

 private:
  std::string_view value_;
  bool (*matchAt_)(std::string_view, size_t);
  size_t found_ = std::string_view::npos;
  bool valid_ = false;
};

bool IsWordEndAt(std::string_view v, size_t i) { return v[i] == '?' && i + 1 < v.size() && v[i + 1] == '='; }
bool IsBlankAt(std::string_view v, size_t i) { return IsBlank(v[i]); }

// Scans a header value for encoded words ("=?charset?B|Q?text?=", without
// blanks). Calls must come with growing positions.
class WordScanner {
 public:
  explicit WordScanner(std::string_view value)
      : value_(value), ends_(value, IsWordEndAt), blanks_(value, IsBlankAt) {}

  // Parses the encoded word that starts at pos ("=?"); on success returns
  // its piece and sets *end past its "?=".
  std::optional<Piece> WordAt(size_t pos, size_t* end) {
    const size_t p = pos + 2;
    size_t q1 = p;
    while (q1 < value_.size() && value_[q1] != '?') {
      if (IsBlank(value_[q1])) return std::nullopt;
      ++q1;
    }
    if (q1 + 3 > value_.size() || value_[q1 + 2] != '?') return std::nullopt;
    const char enc = LowerAscii(value_[q1 + 1]);
    if (enc != 'b' && enc != 'q') return std::nullopt;
    const size_t textStart = q1 + 3;
    const size_t close = ends_.From(textStart);
    if (close == std::string_view::npos || blanks_.From(textStart) < close) return std::nullopt;
    const std::string_view text = value_.substr(textStart, close - textStart);
    Piece piece;
    piece.encoded = true;
    piece.charset = AsciiLower(value_.substr(p, q1 - p));
    const size_t star = piece.charset.find('*');
    if (star != std::string::npos) piece.charset.resize(star);
    if (enc == 'q') {
      piece.bytes = DecodeQ(text);
    } else {
      std::optional<std::string> bytes = DecodeB(text);
      if (!bytes) return std::nullopt;
      piece.bytes = std::move(*bytes);
    }
    *end = close + 2;
    return piece;
  }

 private:
  std::string_view value_;
  ForwardFinder ends_;
  ForwardFinder blanks_;
};

bool OnlyBlanks(std::string_view s) {
  for (char c : s)
    if (!IsBlank(c)) return false;
  return true;
}

// Splits value into plain and encoded pieces, dropping blanks between two
// encoded words and joining neighbouring words of one character set.
std::vector<Piece> SplitPieces(std::string_view value) {
  std::vector<Piece> pieces;
  std::string plain;
  auto flushPlain = [&] {
    if (plain.empty()) return;
    pieces.push_back(Piece{false, {}, std::move(plain)});
    plain.clear();
  };
  WordScanner scanner(value);
  size_t i = 0;
  while (i < value.size()) {
    size_t end = 0;
    std::optional<Piece> word;
    if (value[i] == '=' && i + 1 < value.size() && value[i + 1] == '?') word = scanner.WordAt(i, &end);
    if (!word) {
      plain.push_back(value[i]);
      ++i;
      continue;
    }
    if (!pieces.empty() && pieces.back().encoded && OnlyBlanks(plain)) plain.clear();
    flushPlain();
    if (!pieces.empty() && pieces.back().encoded && pieces.back().charset == word->charset) {
      pieces.back().bytes += word->bytes;
    } else {
      pieces.push_back(std::move(*word));
    }
    i = end;
  }
  flushPlain();
  return pieces;
}

std::string EncodedToUtf8(const Piece& piece) {
  if (piece.charset == "iso-2022-jp") return ShiftJisToUtf8(JisToShiftJis(piece.bytes));
  return CharsetToUtf8(piece.bytes, piece.charset);
}

bool IsDecodedField(std::string_view fieldName) {
  static const std::array<std::string_view, 22> kFields = {
      // text fields
      "subject", "comments", "keywords", "content-description", "organization",
      // address fields
      "from", "to", "cc", "bcc", "sender", "reply-to", "resent-from", "resent-to", "resent-cc",
      "resent-bcc", "resent-sender", "resent-reply-to", "return-receipt-to",
      "disposition-notification-to", "mail-followup-to",
      // parameter fields
      "content-type", "content-disposition"};
  const std::string name = AsciiLower(fieldName);
  for (std::string_view f : kFields)
    if (name == f) return true;
  return false;
}

}  // namespace

DecodedHeader DecodeEncodedWords(std::string_view value) {
  DecodedHeader result;
  for (const Piece& piece : SplitPieces(value)) {
    if (!piece.encoded) {
      result.text += UndeclaredToUtf8(piece.bytes);
      continue;
    }
    result.text += EncodedToUtf8(piece);
    if (result.charset.empty() || piece.charset == "iso-2022-jp") result.charset = piece.charset;
  }
  return result;
}

DecodedHeader DecodeHeaderValue(std::string_view fieldName, std::string_view value) {
  if (!IsDecodedField(fieldName)) return DecodedHeader{std::string(value), {}};
  return DecodeEncodedWords(value);
}
