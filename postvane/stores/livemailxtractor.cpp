/*
 * Passes the header lines to TextStoreHeaders up to the first empty line after them, then reports
 * the whole source as one message, even when no header line was found.
 */
#include "postvane/stores/livemailxtractor.h"

#include "postvane/stores/bytesource.h"
#include "postvane/stores/storelines.h"

void LiveMailXtractor::Scan(ByteSource& source, const FoundMail& found) {
  StoreLineReader reader(source);
  StoreLine line;
  TextStoreHeaders headers;
  bool headerLineSeen = false;  // empty lines before the header block do not end it
  while (reader.Next(line)) {
    if (line.text.empty()) {
      if (headerLineSeen) break;
      continue;
    }
    headerLineSeen = true;
    headers.TakeLine(line.text);
  }
  found(DecodedRow(headers), MailSpan{0, source.Size()});
}
