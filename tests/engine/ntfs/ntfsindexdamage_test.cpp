// Folders whose index is damaged on a volume made by mkntfs and filled
// through ntfs-3g: a folder whose index blocks cannot all be read is told
// as not read whole (rprobe list, save and session save fail and name it),
// and every file The Sleuth Kit lists is still found, by the listing or by
// the lost-data search, which lists the records in use that no index names
// below their parent's placeholder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ntfs/ntfslayout.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"

namespace {

// The root and Temp are large enough for index blocks; "small" keeps its
// index in its record.
const ntfstest::NtfsVolume& IndexedVolume() {
  static const ntfstest::NtfsVolume volume(16, 4096, [](const ntfstest::NtfsMount& m) {
    bool ok = true;
    for (int i = 0; i < 60 && ok; ++i)
      ok = ntfstest::PutFile(m.File("root file " + std::to_string(i) + ".txt"), ntfstest::Pattern(100 + i, i));
    ok = ok && mkdir(m.File("Temp").c_str(), 0755) == 0;
    for (int i = 0; i < 38 && ok; ++i)
      ok = ntfstest::PutFile(m.File("Temp/temp file " + std::to_string(i) + ".bin"),
                             ntfstest::Pattern(3000 + 100 * i, 100 + i));
    return ok && mkdir(m.File("small").c_str(), 0755) == 0 &&
           ntfstest::PutFile(m.File("small/a.txt"), ntfstest::Pattern(10, 200)) &&
           ntfstest::PutFile(m.File("small/b.txt"), ntfstest::Pattern(5000, 201));
  });
  return volume;
}

// The image's bytes with the means to find and damage a folder's index.
class IndexImage : public ntfstest::ImageBytes {
 public:
  using ImageBytes::ImageBytes;
  // The record number of the folder of that name; 0 when none.
  uint64_t FolderNamed(const std::u16string& name) const {
    const size_t at = RecordNamed(name);
    return at ? NumberOf(at) : 0;
  }
  // The byte offset of the folder's first index block; 0 when it has none.
  size_t FirstIndexBlock(uint64_t folder) const {
    const size_t attr = Attribute(Record(folder), atIndexAllocation);
    if (attr == 0) return 0;
    const uint8_t* run = &data[attr + GetLE16(&data[attr + 32])];
    const int lengthBytes = run[0] & 0x0F, offsetBytes = run[0] >> 4;
    uint64_t lcn = 0;
    for (int i = offsetBytes - 1; i >= 0; --i) lcn = (lcn << 8) | run[1 + lengthBytes + i];
    return lcn * clusterBytes;
  }
  // Sets the MFT reference of the entry named name in the folder's index
  // root to 0; false when there is no such entry.
  bool ClearRootEntry(uint64_t folder, const std::u16string& name) {
    const size_t attr = Attribute(Record(folder), atIndexRoot);
    if (attr == 0) return false;
    const size_t header = attr + GetLE16(&data[attr + 20]) + 16;
    size_t entry = header + GetLE32(&data[header]);
    const size_t end = header + GetLE32(&data[header + 4]);
    while (entry + 16 <= end) {
      const size_t length = GetLE16(&data[entry + 8]);
      if (length == 0 || (GetLE32(&data[entry + 12]) & 0x02)) return false;
      const size_t key = entry + 16;
      if (data[key + 64] == name.size() && std::memcmp(&data[key + 66], name.data(), 2 * name.size()) == 0) {
        Put64(entry, 0);
        return true;
      }
      entry += length;
    }
    return false;
  }
};

struct IndexDamageCase {
  const char* label;
  // Damages the image; false when the fixture lacks what it damages.
  std::function<bool(IndexImage&)> damage;
  // The folder rprobe must name as read only in part ("/" the root); empty
  // when no reading can tell (an entry lost without a trace).
  std::string partFolder;
  // The placeholder below "Lost/" that must hold the lost files.
  std::function<std::string(IndexImage&)> placeholder;
};
void PrintTo(const IndexDamageCase& c, std::ostream* os) { *os << c.label; }

std::string PlaceholderOf(IndexImage& image, const std::u16string& folder) {
  return "MFT " + std::to_string(image.FolderNamed(folder));
}

class NtfsIndexDamage : public ::testing::TestWithParam<IndexDamageCase> {};

TEST_P(NtfsIndexDamage, FolderIsToldAndItsFilesAreFound) {
  const ntfstest::NtfsVolume& volume = IndexedVolume();
  if (!volume.Ok()) GTEST_SKIP() << volume.Why();
  if (!ntfstest::HaveSleuthKit()) GTEST_SKIP() << "The Sleuth Kit is not installed";
  const IndexDamageCase& c = GetParam();
  IndexImage bytes(volume.Image());
  ASSERT_TRUE(c.damage(bytes));
  testsupport::TempDir dir;
  const std::string image = dir.File("damaged.img");
  testsupport::WriteFileBytes(image, bytes.data);
  const std::string placeholder = "Lost/" + c.placeholder(bytes) + "/";

  std::string listed, lost, saved, session;
  const int listStatus = ntfstest::RprobeJoined({"list", image}, listed);
  ASSERT_EQ(ntfstest::RprobeJoined({"lost", image}, lost), 0) << lost;
  const std::string out = dir.File("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const int saveStatus = ntfstest::RprobeJoined({"save", image, out}, saved);
  const int sessionStatus = ntfstest::RprobeJoined({"session", "save", image, dir.File("s.rps")}, session);
  if (c.partFolder.empty()) {
    EXPECT_EQ(listStatus, 0) << listed;
  } else {
    const std::string told = "the folder " + c.partFolder + " could be read only in part";
    EXPECT_NE(listStatus, 0);
    EXPECT_NE(listed.find(told), std::string::npos) << listed;
    EXPECT_NE(saveStatus, 0);
    EXPECT_NE(saved.find(told), std::string::npos) << saved;
    EXPECT_NE(sessionStatus, 0);
    EXPECT_NE(session.find(told), std::string::npos) << session;
  }

  // Every file of the intact volume is listed where it is, or found below
  // the placeholder of the folder that lost it, with its size.
  const auto theirs = ntfstest::TskEntries(volume.Image());
  const auto ours = ntfstest::RprobeFileSizes(listed), found = ntfstest::RprobeFileSizes(lost);
  size_t foundLost = 0;
  for (const auto& [path, e] : theirs) {
    if (e.folder) continue;
    if (const auto it = ours.find(path); it != ours.end()) {
      EXPECT_EQ(it->second, e.size) << path;
      continue;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    bool seen = false;
    for (const auto& [lostPath, size] : found) {
      if (lostPath.rfind(placeholder, 0) != 0 || lostPath.size() < name.size() ||
          lostPath.compare(lostPath.size() - name.size(), name.size(), name) != 0)
        continue;
      seen = true;
      EXPECT_EQ(size, e.size) << lostPath;
    }
    EXPECT_TRUE(seen) << path << " is neither listed nor found below " << placeholder << "\n" << lost;
    foundLost += seen;
  }
  EXPECT_GT(foundLost, 0u) << "the damage hid no file";
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, NtfsIndexDamage,
    ::testing::Values(
        IndexDamageCase{"RootFirstIndexBlock",
                        [](IndexImage& b) {
                          const size_t block = b.FirstIndexBlock(5);
                          if (block == 0) return false;
                          std::memset(&b.data[block], 0, 4);
                          return true;
                        },
                        "/", [](IndexImage&) { return std::string("(Root) MFT 5"); }},
        IndexDamageCase{"TempFirstIndexBlock",
                        [](IndexImage& b) {
                          const uint64_t temp = b.FolderNamed(u"Temp");
                          const size_t block = temp ? b.FirstIndexBlock(temp) : 0;
                          if (block == 0) return false;
                          std::memset(&b.data[block], 0, 4);
                          return true;
                        },
                        "Temp", [](IndexImage& b) { return PlaceholderOf(b, u"Temp"); }},
        IndexDamageCase{"EntryLostRecordIntact",
                        [](IndexImage& b) {
                          const uint64_t small = b.FolderNamed(u"small");
                          return small != 0 && b.ClearRootEntry(small, u"b.txt");
                        },
                        "", [](IndexImage& b) { return PlaceholderOf(b, u"small"); }}),
    [](const ::testing::TestParamInfo<IndexDamageCase>& info) { return std::string(info.param.label); });

}  // namespace
