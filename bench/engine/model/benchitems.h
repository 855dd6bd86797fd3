// File and folder classes that add no fields to the model's own, for the
// model's benchmarks: what they measure is the model's cost.
#pragma once

#include <memory>
#include <string>

#include "core/stream.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"

namespace modelbench {

class BenchFile : public TCustomFile {
 public:
  std::u16string GetReportLine() override { return Name; }
  void UpdateTreeItem(ITreeNode&) override {}
  std::unique_ptr<TStream> CreateStream(bool) override { return nullptr; }
  bool SaveTo(const std::string&) override { return false; }
};

class BenchDirectory : public TCustomDirectory {
 public:
  std::u16string GetReportLine() override { return Name; }
  void UpdateTreeItem(ITreeNode&) override {}
  bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) override {
    return WalkChildren(callback, data, depth, "BenchDirectory.ForEachChild: too deep");
  }
  int Compare(const TCustomItem* a, const TCustomItem* b, int) override {
    const int order = a->Name.compare(b->Name);
    return (order > 0) - (order < 0);
  }
  void ReadChildren() override { Children = std::make_unique<TItemList>(); }
};

}  // namespace modelbench
