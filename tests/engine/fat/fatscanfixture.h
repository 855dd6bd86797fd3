// Helpers of the tests of the FAT lost-volume scan: running the scan over a
// device, the items of a rebuilt drive by path, The Sleuth Kit's files and
// bytes of the intact image, wiping sectors and saving a file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/detect/scanloop.h"
#include "engine/fat/fatlostvolumes.h"
#include "engine/fat/fatscananalyser.h"
#include "engine/model/drivelist.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "fatfixture.h"

namespace fattest {

// Runs the scan over every sector of device into drives.
inline void Scan(TDevice& device, TDriveList& drives, const TFATLostVolumeOptions& options = {}) {
  TFATScanAnalyser fat(device, &drives, options);
  ASSERT_TRUE(RunScanLoop(device, {0, device.TotalSec}, {&fat}));
  fat.Finish(nullptr);
}

// Every item below folder by path; unread folders are read, those with a
// children list are taken as they are (found folders hold what the scan
// read).
inline void Walk(TCustomDirectory* folder, const std::function<void(TCustomItem*, const std::string&)>& visit,
          const std::string& prefix = "", int depth = 0) {
  if (!folder || depth > 32) return;
  if (!folder->Children && !folder->TryReadChildren()) return;
  for (size_t i = 0; i < folder->ChildCount(); ++i) {
    TCustomItem* child = folder->Child(i);
    const std::string path = prefix + Utf16ToUtf8(child->GetName());
    visit(child, path);
    Walk(child->AsDirectory(), visit, path + "/", depth + 1);
  }
}

inline std::map<std::string, TCustomItem*> Paths(TCustomDirectory* folder) {
  std::map<std::string, TCustomItem*> out;
  Walk(folder, [&](TCustomItem* item, const std::string& path) { out[AsciiUpper(path)] = item; });
  return out;
}

inline std::string At(const std::string& image, int64_t start) { return image + "@@" + std::to_string(start * 512); }

// Regular files by path (fls -o start -r -p) with their inode.
inline std::map<std::string, std::string> TskFilesAt(const std::string& image, int64_t start) {
  std::string out;
  testsupport::Run({"fls", "-o", std::to_string(start), "-r", "-p", image}, &out);
  std::map<std::string, std::string> files;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("r/r ", 0) != 0 || line.find("$OrphanFiles") != std::string::npos ||
        line.find("(Volume Label Entry)") != std::string::npos)
      continue;
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    files[line.substr(colon + 2)] = line.substr(4, line.find_first_of("(:", 4) - 4);
  }
  return files;
}

inline std::vector<uint8_t> TskBytesAt(const std::string& image, int64_t start, const std::string& inode) {
  std::string out;
  testsupport::Run({"icat", "-o", std::to_string(start), image, inode}, &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

inline void Zero(const std::string& image, int64_t sector, int64_t count) {
  const std::vector<uint8_t> zeros(static_cast<size_t>(count) * 512);
  const int fd = open(image.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, zeros.data(), zeros.size(), sector * 512), static_cast<ssize_t>(zeros.size()));
  close(fd);
}

// Saves file into folder and returns the saved bytes.
inline std::vector<uint8_t> SavedBytes(TCustomItem* item, const std::string& folder) {
  auto* file = static_cast<TFATFile*>(item);
  ChooseSaveFATCopy(*file);
  if (!file->SaveTo(folder + "/")) return {};
  return testsupport::ReadFileBytes(folder + "/" + Utf16ToUtf8(file->GetName()));
}

}  // namespace fattest
