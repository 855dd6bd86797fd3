// The reader of Windows Live Mail stores: one ".EML" file is one message.
#pragma once

#include "postvane/stores/textstorextractor.h"

class LiveMailXtractor : public TextStoreXtractor {
 public:
  // Reports exactly one message, the whole file, with its row made as the
  // Becky reader makes one (empty cells for absent header lines).
  void Scan(ByteSource& source, const FoundMail& found) override;
};
