// Reads the text and the formatted form of an RTF body from memory, as the
// main window does before it shows one, and writes text back as RTF.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "postvane/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text = RtfToText(input);
  (void)TextToRtf(text);
  (void)RtfToHtml(input);
  return 0;
}
