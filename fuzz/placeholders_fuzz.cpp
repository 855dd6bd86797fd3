// A translation from a language file, as the program uses it as a format:
// the placeholders found must be pieces of the text that start with "%", a
// text always has its own placeholders, and filling them never reads past
// the values given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/placeholders.h"
#include "core/textconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<std::u16string> found = FormatPlaceholders(text);
  size_t length = 0;
  for (const std::u16string& placeholder : found) {
    if (placeholder.size() < 2 || placeholder[0] != u'%' || text.find(placeholder) == std::u16string::npos)
      std::abort();
    length += placeholder.size();
  }
  if (length > text.size() || !SamePlaceholders(text, text)) std::abort();
  const std::u16string half = text.substr(0, text.size() / 2);
  SamePlaceholders(text, half);
  FillPlaceholders(text, {u"a", u"12"});
  return 0;
}
