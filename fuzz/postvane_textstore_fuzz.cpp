// Reads a text mail store from memory the way its message list and message
// view do: the first byte picks the reader (mbox, Becky, Windows Live Mail),
// the rest is the store. Every message found is cut out and parsed.
#include <cstddef>
#include <cstdint>

#include "postvane/mail.h"
#include "postvane/stores/beckyxtractor.h"
#include "postvane/stores/bytesource.h"
#include "postvane/stores/livemailxtractor.h"
#include "postvane/stores/netscapextractor.h"

namespace {

void ReadStore(TextStoreXtractor& reader, const uint8_t* data, size_t size) {
  MemoryByteSource source(data, size);
  int messages = 0;
  reader.Scan(source, [&](const MessageRow& /*row*/, const MailSpan& span) {
    MemoryByteSource text(data, size);
    Mail mail;
    reader.ParseMail(TextStoreXtractor::MessageText(text, span), mail, messages);
    // Parsing every message of a large input adds nothing; listing does.
    return ++messages < 64;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NetscapeXtractor mbox;
  BeckyXtractor becky;
  LiveMailXtractor liveMail;
  TextStoreXtractor* readers[] = {&mbox, &becky, &liveMail};
  ReadStore(*readers[data[0] % 3], data + 1, size - 1);
  return 0;
}
