// Feeds arbitrary bytes to the mail model as a message text, as a header
// value for the message list and as ISO-2022-JP text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "postvane/encoding.h"
#include "postvane/mail.h"
#include "postvane/mailparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Mail mail;
  ParseMailText(text, mail);
  for (const Attachment& a : mail.attachments) {
    if (a.fileName().empty() || a.fileName().find('/') != std::string::npos) __builtin_trap();
  }
  for (const char* field : {"Subject", "From", "Date"}) {
    const std::string value = DecodeMailField(field, text);
    if (value.size() > 2048) __builtin_trap();
  }
  JisToShiftJis(text);
  return 0;
}
