// Reads arbitrary bytes as rich text, checking that the text handed on is
// never longer than the input and that every paragraph and run arrives
// within that bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/rtfreader.h"

namespace {

class CountingSink : public IRtfSink {
 public:
  void Text(const std::u16string& text, const TRtfCharFormat& format) override {
    chars += text.size();
    if (text.empty() || format.halfPoints < 2) std::abort();
  }
  void Paragraph(TRtfAlign) override { ++paragraphs; }
  size_t chars = 0;
  size_t paragraphs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CountingSink sink;
  const bool read = ReadRtf(text, sink);
  if (read != LooksLikeRtf(text)) std::abort();
  if (sink.chars > size || sink.paragraphs > size + 1) std::abort();
  return 0;
}
