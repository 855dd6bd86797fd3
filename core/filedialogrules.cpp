/*
 * Turns filter texts into dialog name filters and works out folder, filter index, extension and
 * placement. ParseFilter cuts the text into descriptions and pattern lists, and NameFilterText
 * joins each entry again in the form the dialog shows. The functions keep no state, so they can be
 * called in any order.
 */
#include "core/filedialogrules.h"

#include "core/textconv.h"

namespace {

std::u16string Trim(const std::u16string& s) {
  size_t b = s.find_first_not_of(u' ');
  if (b == std::u16string::npos) return {};
  size_t e = s.find_last_not_of(u' ');
  return s.substr(b, e - b + 1);
}

// Empty parts are kept, so n separators give n + 1 parts. ParseFilter relies on this to keep
// descriptions and patterns paired.
std::vector<std::u16string> Split(const std::u16string& s, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(separator, start);
    parts.push_back(s.substr(start, pos == std::u16string::npos ? std::u16string::npos : pos - start));
    if (pos == std::u16string::npos) break;
    start = pos + 1;
  }
  return parts;
}

std::vector<std::u16string> SplitPatterns(const std::u16string& text) {
  std::vector<std::u16string> patterns;
  for (const std::u16string& p : Split(text, u';')) {
    std::u16string t = Trim(p);
    if (!t.empty()) patterns.push_back(t);
  }
  return patterns;
}

std::u16string JoinPatterns(const std::vector<std::u16string>& patterns, const std::u16string& separator,
                            bool forDialog) {
  std::u16string joined;
  for (const std::u16string& p : patterns) {
    if (!joined.empty()) joined += separator;
    joined += (forDialog && p == u"*.*") ? u"*" : p;
  }
  return joined;
}

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<TFileFilter> ParseFilter(const std::u16string& filter) {
  std::vector<TFileFilter> filters;
  if (filter.empty()) return filters;
  std::vector<std::u16string> parts = Split(filter, u'|');
  for (size_t i = 0; i < parts.size(); i += 2) {
    TFileFilter f;
    f.Description = Trim(parts[i]);
    f.Patterns = SplitPatterns(i + 1 < parts.size() ? parts[i + 1] : parts[i]);
    // A trailing "|" leaves an empty last part, which is skipped here. "All|" has a description
    // but no pattern and gets "*" below.
    if (f.Description.empty() && f.Patterns.empty()) continue;
    if (f.Patterns.empty()) f.Patterns.push_back(u"*");
    filters.push_back(std::move(f));
  }
  return filters;
}

std::u16string NameFilterText(const TFileFilter& filter) {
  std::u16string description = filter.Description;
  std::u16string patterns = JoinPatterns(filter.Patterns, u" ", true);
  // Entries that serve as their own pattern are shown once: "*.log" stays "*.log", not "*.log
  // (*.log)".
  if (description == JoinPatterns(filter.Patterns, u";", false)) return patterns;
  for (const std::u16string& separator : {std::u16string(u";"), std::u16string(u" "), std::u16string(u"; ")}) {
    // Compared with the patterns as written, before "*.*" becomes "*". "Images (*.bmp;*.png)"
    // loses its tail here and ends as "Images (*.bmp *.png)".
    std::u16string own = u"(" + JoinPatterns(filter.Patterns, separator, false) + u")";
    if (EndsWith(description, own)) {
      description = Trim(description.substr(0, description.size() - own.size()));
      break;
    }
  }
  if (description.empty()) return patterns;
  return description + u" (" + patterns + u")";
}

std::string NormalizeInitialDir(const std::string& dir) {
  if (dir.size() <= 1 || dir.back() != '/') return dir;
  if (dir[dir.size() - 2] == ':') return dir;
  return dir.substr(0, dir.size() - 1);
}

// With count 3, index 3 gives 2, while 0 and 4 give 0. A count of 0 also gives 0, so the result is
// no proof that a filter exists.
int FilterPosition(int filterIndex, int count) {
  if (filterIndex < 1 || filterIndex > count) return 0;
  return filterIndex - 1;
}

bool ExtensionDiffers(const std::string& fileName, const std::u16string& defaultExt) {
  if (defaultExt.empty()) return false;
  size_t slash = fileName.rfind('/');
  size_t dot = fileName.rfind('.');
  std::string ext;
  // A point before the last slash belongs to a folder: "/a.b/readme" has no extension and so
  // differs from "txt".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = fileName.substr(dot + 1);
  std::u16string wanted = defaultExt[0] == u'.' ? defaultExt.substr(1) : defaultExt;
  return AsciiUpper(Utf8ToUtf16(ext)) != AsciiUpper(wanted);
}

TDialogOrigin PlaceDialog(int monitorLeft, int monitorTop, int monitorWidth, int monitorHeight, int dialogWidth,
                          int dialogHeight) {
  // An 800 x 600 dialog on a 1920 x 1080 monitor at 0, 0 goes to 560, 160. A dialog wider than the
  // monitor starts left of its edge.
  return {monitorLeft + (monitorWidth - dialogWidth) / 2, monitorTop + (monitorHeight - dialogHeight) / 3};
}
