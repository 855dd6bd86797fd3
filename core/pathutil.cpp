/*
 * Cuts paths into parts, shortens them for display and cleans recovered names. The path functions
 * build on FileNameStart, which finds the last separator. Name cleaning exists in two forms, one
 * that edits UTF-16 in place and one that appends UTF-8; both rest on the table
 * kInvalidFileNameChars and must keep giving the same names.
 */
#include "core/pathutil.h"

#include <array>
#include <cstdint>

#include "core/textconv.h"
#include "platform/diskspace.h"

namespace {

constexpr char16_t kSep = u'/';

size_t FileNameStart(std::u16string_view path) {
  size_t slash = path.rfind(kSep);
  // A path ending in "/" gives its own length, which makes the file name empty.
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// Position of the extension's "." in the path, npos when the file name has none.
size_t ExtStart(std::u16string_view path) {
  size_t dot = path.rfind(u'.');
  // In "a.b/c" the dot is at 1 and the file name starts at 4, so the dot belongs to the folder.
  if (dot == std::u16string_view::npos || dot < FileNameStart(path)) return std::u16string_view::npos;
  return dot;
}

// Each character below 128 as a created name holds it: itself, or "_".
constexpr std::array<char, 128> kSafeAscii = [] {
  // Derived from the same flags that IsInvalidFileNameChar reads, so the table and the function
  // cannot disagree.
  std::array<char, 128> safe{};
  for (size_t c = 0; c < safe.size(); ++c)
    safe[c] = pathutil_detail::kInvalidFileNameChars[c] ? '_' : static_cast<char>(c);
  return safe;
}();

}  // namespace

std::u16string ExtractFileNameW(std::u16string_view path) { return std::u16string(path.substr(FileNameStart(path))); }

std::u16string ExtractFileNameNoExtW(std::u16string_view path) {
  std::u16string name = ExtractFileNameW(path);
  size_t dot = name.rfind(u'.');
  // A name such as ".profile" has its last dot at 0 and comes out empty.
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

std::u16string ExtractFilePathW(std::u16string_view path) { return std::u16string(path.substr(0, FileNameStart(path))); }

std::u16string ExtractFileExtW(std::u16string_view path) {
  size_t dot = ExtStart(path);
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(dot));
}

std::u16string IncludeTrailingBackslashW(std::u16string_view path) {
  std::u16string r(path);
  if (r.empty() || r.back() != kSep) r += kSep;
  return r;
}

std::u16string ShortenPath(std::u16string_view path, size_t maxLength) {
  // A path of 20 characters is returned whole only when maxLength is at least 25.
  if (path.size() + 5 <= maxLength) return std::u16string(path);
  size_t first = path.find(kSep);
  if (first == std::u16string_view::npos) return std::u16string(path);
  size_t last = path.rfind(kSep);
  if (last == first) return std::u16string(path);
  std::u16string_view head = path.substr(0, first + 1);
  std::u16string candidate;
  // With "/data/pics/old/a.jpg" and maxLength 16, the first try "/.../pics/old/a.jpg" has 19
  // characters, and the next, "/.../old/a.jpg", has 14 and is taken.
  for (size_t p = path.find(kSep, first + 1); p != std::u16string_view::npos; p = path.find(kSep, p + 1)) {
    candidate.assign(head);
    candidate += u"...";
    candidate += path.substr(p);
    // At the last separator the candidate is accepted even when it is still longer than maxLength.
    if (candidate.size() <= maxLength || p == last) break;
  }
  return candidate;
}

std::u16string GetDriveRoot(std::u16string_view path) {
  if (path.empty()) return {};
  std::u16string root = Utf8ToUtf16(MountPointOf(Utf16ToUtf8(path)));
  return IncludeTrailingBackslashW(root);
}

std::u16string ReplaceWideChar(std::u16string_view text, char16_t oldChar, char16_t newChar) {
  std::u16string r(text);
  for (char16_t& c : r)
    if (c == oldChar) c = newChar;
  return r;
}

void AppendSafeFileNameUtf8(std::string& out, std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") {
    // Gives one "_" for an empty name or ".", and two for "..", as ReplaceInvalidFileNameChars
    // does.
    out.append(name.empty() ? 1 : name.size(), '_');
    return;
  }
  // The leading ASCII characters (mostly the whole name) go straight in.
  const size_t start = out.size();
  // Makes room for one byte per UTF-16 unit, exactly enough if the name is all ASCII. The pointer
  // is taken afterwards because growing the string can move its buffer.
  out.resize(start + name.size());
  char* const to = out.data() + start;
  size_t ascii = 0;
  for (; ascii < name.size(); ++ascii) {
    const char16_t c = name[ascii];
    if (c >= 128) break;
    to[ascii] = kSafeAscii[c];
  }
  if (ascii == name.size()) return;
  // Drops the unused room, so that the converted rest follows directly after the ASCII part.
  out.resize(start + ascii);
  // The rest is converted whole; its bytes below 128 are its ASCII
  // characters (the longer forms use only bytes from 128 up), cleaned after.
  const size_t rest = out.size();
  AppendUtf16AsUtf8(out, name.substr(ascii));
  for (size_t i = rest; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (IsInvalidFileNameChar(c)) out[i] = '_';
  }
}

int ReplaceInvalidFileNameChars(std::u16string& name) {
  if (name.empty()) {
    name = u"_";
    return 1;
  }
  if (name.size() <= 2 && (name == u"." || name == u"..")) {
    int count = static_cast<int>(name.size());
    name.assign(name.size(), u'_');
    return count;
  }
  // Most names hold no such character: they are only read.
  const char16_t* const begin = name.data();
  const char16_t* const end = begin + name.size();
  const char16_t* at = begin;
  while (at != end && !IsInvalidFileNameChar(*at)) ++at;
  if (at == end) return 0;
  int count = 0;
  // Starts at the first character to replace; those before it have already been checked.
  for (size_t i = static_cast<size_t>(at - begin); i < name.size(); ++i) {
    if (IsInvalidFileNameChar(name[i])) {
      name[i] = u'_';
      ++count;
    }
  }
  return count;
}

bool IsMailStoreFile(std::string_view fileName) {
  size_t slash = fileName.rfind('/');
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string ext = AsciiUpper(fileName.substr(dot));
  return ext == "." || ext == ".DBX" || ext == ".PST" || ext == ".MBX" || ext == ".BMF" || ext == ".EML";
}

std::string WideToAnsiStr(std::u16string_view text) {
  constexpr size_t kMaxBytes = 499;
  std::string r = Utf16ToUtf8(text);
  if (r.size() <= kMaxBytes) return r;
  // r[cut] is the first byte to be dropped. If a three-byte character fills bytes 498 to 500,
  // r[499] is a continuation byte, so cut moves to 498 and the whole character goes.
  size_t cut = kMaxBytes;
  // Step back over continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(r[cut]) & 0xC0) == 0x80) --cut;
  r.resize(cut);
  return r;
}
