// HTML of a found file through the viewer's tokenizer, as 8-bit text and as
// UTF-16, fed in one piece and in small pieces: both must give the same
// items, tags must hold no markup or control characters, and every item's
// parameters must be readable. The tokenizer is plain C++, so its sources
// are built into this program directly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/cp1252char.cpp"
#include "ui/hyperparse.cpp"

namespace {

struct Seen {
  std::vector<std::u16string> texts;
  void Add(const THtmlInfo& item) {
    std::u16string line = item.Kind == THtmlKind::Tag ? u"T" : u"X";
    line += item.TagName + u'|' + item.RawText;
    for (int i = 0; i < item.GetParamCount(); ++i) {
      const THtmlParameter p = item.GetParams(i);
      line += u'|' + p.Raw + u'=' + p.Name + u'=' + p.Value;
    }
    texts.push_back(std::move(line));
  }
};

void Check(const std::u16string& text) {
  THyperParse whole;
  whole.Execute(text);
  Seen a, b;
  for (int i = 0; i < whole.GetCount(); ++i) {
    const THtmlInfo& item = whole.GetIndex(i);
    if (item.Kind == THtmlKind::Tag)
      for (char16_t c : item.RawText)
        if (c < 32 || c == u'<' || c == u'>') std::abort();
    a.Add(item);
  }
  THyperParse pieces([&b](THtmlInfo& item) { b.Add(item); });
  for (size_t at = 0; at < text.size(); at += 7) pieces.Feed(std::u16string_view(text).substr(at, 7));
  pieces.Finish();
  if (a.texts != b.texts) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string bytes;
  for (size_t i = 0; i < size; ++i) bytes += Cp1252Char(data[i]);
  Check(bytes);
  std::u16string wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  Check(wide);
  return 0;
}
