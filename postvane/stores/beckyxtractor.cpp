#include "postvane/stores/beckyxtractor.h"

#include <string_view>

#include "postvane/stores/bytesource.h"
#include "postvane/stores/storelines.h"

namespace {

// True for a line that holds a single "." and nothing but white space.
bool IsEndLine(std::string_view line) {
  if (line.empty() || line[0] != '.') return false;
  for (char c : line.substr(1))
    if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') return false;
  return true;
}

}  // namespace

void BeckyXtractor::Scan(ByteSource& source, const FoundMail& found) {
  StoreLineReader reader(source);
  StoreLine line;
  TextStoreHeaders headers;
  bool inHeader = true;
  bool headerLineSeen = false;  // empty lines before the header block do not end it
  uint64_t start = 0;
  while (reader.Next(line)) {
    if (IsEndLine(line.text)) {
      if (!found(DecodedRow(headers), MailSpan{start, line.offset - start})) return;
      headers.Clear();
      inHeader = true;
      headerLineSeen = false;
      start = line.offset + line.length;
      continue;
    }
    if (!inHeader) continue;
    if (line.text.empty()) {
      // Empty lines before the header are left out of the message.
      if (!headerLineSeen) start = line.offset + line.length;
      inHeader = !headerLineSeen;
      continue;
    }
    headerLineSeen = true;
    headers.TakeLine(line.text);
  }
}
