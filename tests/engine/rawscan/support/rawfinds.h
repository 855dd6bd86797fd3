// What a raw scan found, as lines to compare: one per found file, with its
// first sector, name and size, in sorted order. Header only, for the tests
// and the fuzz targets alike.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/model/customdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"

namespace rawscantest {

// Every found file below the drive's root, in no particular order.
inline std::vector<TRawFile*> FoundFiles(const TRawDrive* drive) {
  std::vector<TRawFile*> files;
  std::vector<TCustomDirectory*> folders = {drive ? drive->RootDir.get() : nullptr};
  while (!folders.empty()) {
    TCustomDirectory* folder = folders.back();
    folders.pop_back();
    for (size_t i = 0; folder && i < folder->ChildCount(); ++i) {
      if (TCustomDirectory* sub = folder->Child(i)->AsDirectory()) folders.push_back(sub);
      if (auto* file = dynamic_cast<TRawFile*>(folder->Child(i))) files.push_back(file);
    }
  }
  return files;
}

inline std::vector<std::string> Finds(const TRawDrive* drive) {
  std::vector<std::string> lines;
  for (const TRawFile* file : FoundFiles(drive))
    lines.push_back(std::to_string(file->StartSector) + " " + Utf16ToUtf8(file->GetName()) + " " +
                    std::to_string(file->Size));
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace rawscantest
