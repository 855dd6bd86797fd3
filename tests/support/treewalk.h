// Walks the items below a folder of a drive's tree, for tests that list a
// drive and compare the listing with another tool's. Header only, so it
// needs nothing but the engine library.
#pragma once

#include <functional>
#include <string>

#include "core/textconv.h"
#include "engine/model/customdirectory.h"

namespace testsupport {

// Calls visit with every item below folder and its path from folder
// ("a/b.txt"), each folder's children in list order before the next
// sibling. Folders that cannot be read and those deeper than 64 levels are
// not entered. With keepRead, a folder that holds a children list already
// is not read again, as the folder tree shows it: the lists a search or an
// analyser built stay as they are.
inline void WalkTree(TCustomDirectory* folder,
                     const std::function<void(TCustomItem* item, const std::string& path)>& visit,
                     bool keepRead = false) {
  std::function<void(TCustomDirectory*, const std::string&, int)> walk = [&](TCustomDirectory* at,
                                                                             const std::string& prefix, int depth) {
    if (depth > 64 || !((keepRead && at->Children) || at->TryReadChildren())) return;
    for (size_t i = 0; i < at->ChildCount(); ++i) {
      TCustomItem* child = at->Child(i);
      const std::string path = prefix + Utf16ToUtf8(child->GetName());
      visit(child, path);
      if (child->AsDirectory()) walk(child->AsDirectory(), path + "/", depth + 1);
    }
  };
  if (folder) walk(folder, "", 0);
}

// WalkTree of what the folder tree shows (keepRead).
inline void WalkShownTree(TCustomDirectory* folder,
                          const std::function<void(TCustomItem* item, const std::string& path)>& visit) {
  WalkTree(folder, visit, true);
}

}  // namespace testsupport
