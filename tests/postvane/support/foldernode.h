// A folder node of a reader's tree that keeps the children the reader adds.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "postvane/mailxtractor.h"

namespace postvane_test {

class Node : public FolderNode {
 public:
  explicit Node(std::string text, int64_t data = -1) : text_(std::move(text)), data_(data) {}
  std::string Text() const override { return text_; }
  int64_t Data() const override { return data_; }
  FolderNode& AddChild(const std::string& text, int64_t data) override { return children.emplace_back(text, data); }
  std::deque<Node> children;

 private:
  std::string text_;
  int64_t data_;
};

}  // namespace postvane_test
