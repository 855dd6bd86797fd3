// The reader of Becky stores (".BMF"): messages one after another, each ended
// by a line that holds a single "." and nothing but white space.
#pragma once

#include "postvane/stores/textstorextractor.h"

class BeckyXtractor : public TextStoreXtractor {
 public:
  // Reports each message that a "."-line ends; text after the last "."-line
  // is no message. A row holds the subject, the sender's name and address
  // and the recipient's address, each decoded with DecodeFieldValue, and the
  // date, taken from the message's header block (up to the first empty line
  // after its first header line, folded values joined). A message's span
  // runs from the line after the "."-line before it (or the top of the
  // file), without the empty lines that open it, to its own "."-line.
  void Scan(ByteSource& source, const FoundMail& found) override;
};
