// A message list that keeps the rows the readers add.
#pragma once

#include <vector>

#include "postvane/mailxtractor.h"

namespace postvane_test {

class RowList : public MessageList {
 public:
  void Clear() override { rows.clear(); }
  void AddRow(const MessageRow& row) override { rows.push_back(row); }
  std::vector<MessageRow> rows;
};

}  // namespace postvane_test
