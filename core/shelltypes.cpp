/*
 * Answers file type questions through the registered ShellTypes; while none is set, the name is
 * empty, the icon 0 and the list unchanged.
 */
#include "core/shelltypes.h"

#include <unordered_map>

#include "core/textconv.h"

IShellTypes* ShellTypes = nullptr;

bool GetFileTypeName(const std::u16string& path, uint32_t attributes, std::u16string& typeName) {
  typeName.clear();
  if (!ShellTypes) return false;
  typeName = ShellTypes->TypeName(path, attributes);
  if (typeName.size() > 80) typeName.resize(80);
  return !typeName.empty();
}

int GetSystemIconIndex(const std::string& path, uint32_t attributes, bool small) {
  return ShellTypes ? ShellTypes->IconIndex(Utf8ToUtf16(path), attributes, small) : 0;
}

void GetRegisteredFileTypes(std::vector<TFileTypeEntry>& list) {
  if (!ShellTypes) return;
  std::unordered_map<std::string, size_t> index;
  // Indexes the caller's entries first, so that known descriptions gain extensions instead of a
  // second entry.
  for (size_t i = 0; i < list.size(); ++i) index.emplace(list[i].description, i);
  for (auto& [ext, description] : ShellTypes->RegisteredExtensions()) {
    if (description.empty() || ext.empty() || ext[0] != '.') continue;
    // For a new description the stored index is list.size(), the slot that push_back fills next.
    auto [it, added] = index.emplace(description, list.size());
    if (added) list.push_back({description, {}});
    list[it->second].extensions.push_back(ext);
  }
}
