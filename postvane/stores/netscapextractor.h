// The reader of mbox stores: the ".MBX" files of Eudora and the mailbox
// files of Netscape and Mozilla. A message begins with every line whose first
// five characters are "From "; its header block runs from there to the first
// empty line.
#pragma once

#include "postvane/stores/textstorextractor.h"

class NetscapeXtractor : public TextStoreXtractor {
 public:
  // Reports each message with its row: the subject, the sender's name and
  // address (both the whole "From: " value when it is not of the form
  // 'name <address>') and the whole recipient value, their encoded words
  // decoded (see DecodedRow), and the date as it stands in the header block
  // (folded values joined), read as UTF-8 or else Windows-1252.
  // The date is the one of the "From " line when that line holds a time of
  // day, until a "Date: " line replaces it. A message's span runs from its
  // "From " line to the next one or the end of the file; lines before the
  // first "From " line belong to no message.
  void Scan(ByteSource& source, const FoundMail& found) override;
};
