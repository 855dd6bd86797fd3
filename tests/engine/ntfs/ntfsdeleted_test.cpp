// The deleted files of an NTFS volume: the condition rating of a file's
// data against a hand-made cluster bitmap, and the "Deleted" folder of a
// volume that mkntfs makes and ntfs-3g fills and empties at test time
// (nested deleted folders, a file record used again, a freed folder whose
// record a new folder took), compared with The Sleuth Kit's `fls -r -d -p`
// and ntfs-3g's `ntfsundelete --scan`; rprobe saves each deleted file with
// the bytes `icat` gives.
#include "engine/ntfs/ntfsdeleted.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/folderswitches.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"
#include "tests/support/fakemsgbox.h"

namespace {

// ---------------------------------------------------------------------------
// Condition

// The run list bytes of runs (length, LCN; LCN -1 for a hole).
std::vector<uint8_t> RunListBytes(const std::vector<std::pair<int64_t, int64_t>>& runs) {
  std::vector<uint8_t> out;
  int64_t last = 0;
  for (const auto& [length, lcn] : runs) {
    const size_t header = out.size();
    out.push_back(0);
    uint8_t lengthBytes = 0;
    for (uint64_t v = static_cast<uint64_t>(length); v || lengthBytes == 0; v >>= 8, ++lengthBytes)
      out.push_back(static_cast<uint8_t>(v));
    if (out.back() & 0x80) out.push_back(0), ++lengthBytes;
    uint8_t offsetBytes = 0;
    if (lcn >= 0) {
      int64_t delta = lcn - last;
      last = lcn;
      do {
        out.push_back(static_cast<uint8_t>(delta));
        delta >>= 8;
        ++offsetBytes;
      } while (!((delta == 0 && !(out.back() & 0x80)) || (delta == -1 && (out.back() & 0x80))));
    }
    out[header] = static_cast<uint8_t>(offsetBytes << 4 | lengthBytes);
  }
  out.push_back(0);
  return out;
}

struct ConditionCase {
  const char* name;
  std::vector<std::pair<int64_t, int64_t>> runs;  // empty: resident data
  std::vector<int64_t> usedClusters;
  TItemCondition expected;
  bool bitmap = true;
  // The valid data length in clusters; -1: every cluster of the runs.
  int64_t validClusters = -1;
};

void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }

class NtfsCondition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(NtfsCondition, RatesByTheClustersInUse) {
  const ConditionCase& c = GetParam();
  TNTFSdrive drive;
  drive.CountOfClusters = 10000;
  drive.BytesPerClus = 4096;
  if (c.bitmap) drive.ClusBitmap.assign(10000 / 8, 0);
  for (int64_t used : c.usedClusters) drive.ClusBitmap[static_cast<size_t>(used / 8)] |= 1 << (used % 8);
  TNTFSAttrData data;
  if (!c.runs.empty()) {
    data.Attr.NonResident = true;
    data.Runs.Append(RunListBytes(c.runs), 0, 0);
    ASSERT_EQ(data.Runs.Extents().size(), c.runs.size()) << "the run list of the case did not decode";
    const int64_t clusters = std::min<int64_t>(data.Runs.EndVcn(), int64_t{1} << 40);
    data.Attr.AllocatedSize = data.Attr.RealSize = clusters * drive.BytesPerClus;
    // A valid length that ends inside its last cluster.
    data.Attr.InitializedSize =
        c.validClusters < 0 ? data.Attr.RealSize : std::max<int64_t>(0, c.validClusters * drive.BytesPerClus - 100);
  }
  EXPECT_EQ(GetFileCondition(drive, &data), c.expected);
}

// Clusters [from, from + count).
std::vector<int64_t> Range(int64_t from, int64_t count) {
  std::vector<int64_t> out;
  for (int64_t i = 0; i < count; ++i) out.push_back(from + i);
  return out;
}

std::vector<ConditionCase> ConditionCases() {
  return {
      {"AllFree", {{100, 500}}, {}, icGood},
      {"OneOfHundredInUse", {{100, 500}}, {550}, icFair},
      {"FiveOfHundredInUse", {{100, 500}}, Range(500, 5), icFair},
      {"SixOfHundredInUse", {{100, 500}}, Range(500, 6), icPoor},
      // 5 % of 50 is 2.5, rounded to 2; of 150 it is 7.5, rounded to 8.
      {"ThreeOfFiftyInUse", {{50, 500}}, Range(500, 3), icPoor},
      {"EightOfHundredFiftyInUse", {{150, 500}}, Range(500, 8), icFair},
      {"HoleCountsFree", {{90, -1}, {10, 500}}, {505}, icFair},
      {"OnlyHoles", {{1000, -1}}, {}, icGood},
      {"InUseAcrossRuns", {{50, 100}, {50, 9000}}, {120, 9010, 9020, 9030, 9040, 9049}, icPoor},
      {"ResidentData", {}, {}, icGood},
      {"NoClusterBitmap", {{100, 500}}, {}, icUnknown, false},
      // A corrupt run of 2^60 clusters is cut at the volume's end: 10 of
      // the 9,500 clusters it covers there are in use.
      {"CorruptHugeRun", {{int64_t{1} << 60, 500}}, Range(600, 10), icFair},
      {"RunBeyondTheVolume", {{100, 20000}}, {}, icGood},
      // Past the valid data length the file is zeros: the clusters there
      // are never read, whoever uses them now.
      {"InUsePastValidLength", {{100, 500}}, Range(550, 20), icGood, true, 50},
      {"InUseBeforeValidLength", {{100, 500}}, Range(545, 5), icPoor, true, 50},
      {"NothingWritten", {{100, 500}}, Range(500, 100), icGood, true, 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, NtfsCondition, ::testing::ValuesIn(ConditionCases()),
                         [](const ::testing::TestParamInfo<ConditionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(NtfsConditionNoData, IsUnknown) {
  TNTFSdrive drive;
  drive.CountOfClusters = 100;
  drive.ClusBitmap.assign(13, 0);
  EXPECT_EQ(GetFileCondition(drive, nullptr), icUnknown);
}

// ---------------------------------------------------------------------------
// The deleted files of a volume

using ntfstest::Pattern;
using ntfstest::PutFile;

uint64_t DeletedInode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// The volume, made once: files and folders made and deleted through one
// mount, then a new folder and a new file made through a second mount take
// the lowest free records (those of the freed folder "was" and its first
// file).
class DeletedVolume {
 public:
  DeletedVolume() {
    image_ = dir_.File("vol.img");
    if (!ntfstest::HaveNtfsTools()) {
      why_ = "mkntfs or ntfs-3g missing";
      return;
    }
    if (!ntfstest::MakeNtfs(image_, 8, 4096)) {
      why_ = "mkntfs failed";
      return;
    }
    {
      ntfstest::NtfsMount m(image_, dir_.File("mnt"));
      if (!m.Mounted()) {
        why_ = "ntfs-3g mount not usable here";
        return;
      }
      bool ok =
          mkdir(m.File("was").c_str(), 0755) == 0 && PutFile(m.File("was/inner.txt"), Pattern(2000, 1)) &&
          PutFile(m.File("was/inner2.txt"), Pattern(5000, 2)) && mkdir(m.File("keep").c_str(), 0755) == 0 &&
          PutFile(m.File("keep/alive.txt"), Pattern(100, 3)) && PutFile(m.File("keep/gone.bin"), Pattern(9000, 4)) &&
          PutFile(m.File("rootgone.txt"), Pattern(3000, 5)) && PutFile(m.File("rootsmall.txt"), Pattern(20, 6)) &&
          mkdir(m.File("old").c_str(), 0755) == 0 && mkdir(m.File("old/sub").c_str(), 0755) == 0 &&
          mkdir(m.File("old/sub/deep").c_str(), 0755) == 0 &&
          PutFile(m.File("old/sub/deep/file1.bin"), Pattern(10000, 7)) &&
          PutFile(m.File("old/sub/deep/file1b.bin"), Pattern(12345, 8)) &&
          PutFile(m.File("old/sub/file2.txt"), Pattern(50, 9)) && PutFile(m.File("old/file3.bin"), Pattern(20000, 10));
      wasRecord = DeletedInode(m.File("was"));
      innerRecord = DeletedInode(m.File("was/inner.txt"));
      inner2Record = DeletedInode(m.File("was/inner2.txt"));
      for (const char* file :
           {"was/inner.txt", "was/inner2.txt", "keep/gone.bin", "rootgone.txt", "rootsmall.txt",
            "old/sub/deep/file1.bin", "old/sub/deep/file1b.bin", "old/sub/file2.txt", "old/file3.bin"})
        ok = ok && unlink(m.File(file).c_str()) == 0;
      for (const char* folder : {"was", "old/sub/deep", "old/sub", "old"})
        ok = ok && rmdir(m.File(folder).c_str()) == 0;
      if (!m.Unmount() || !ok) {
        why_ = "filling the volume failed";
        return;
      }
    }
    ntfstest::NtfsMount m(image_, dir_.File("mnt"));
    const bool ok =
        m.Mounted() && mkdir(m.File("newdir").c_str(), 0755) == 0 && PutFile(m.File("newfile.txt"), Pattern(700, 11));
    newdirRecord = DeletedInode(m.File("newdir"));
    newfileRecord = DeletedInode(m.File("newfile.txt"));
    if (!m.Unmount() || !ok) {
      why_ = "filling the volume failed";
      return;
    }
    ok_ = true;
  }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  const std::string& Image() const { return image_; }

  uint64_t wasRecord = 0, innerRecord = 0, inner2Record = 0, newdirRecord = 0, newfileRecord = 0;

 private:
  testsupport::TempDir dir_;
  std::string image_;
  std::string why_;
  bool ok_ = false;
};

// One item below "Deleted".
struct DeletedItem {
  std::string path;
  TCustomItem* item = nullptr;
  int64_t record = 0;
};

// The items below the drive's "Deleted" folder as the search left them
// (nothing is read from the volume).
std::vector<DeletedItem> DeletedTree(TNTFSdrive& drive) {
  std::vector<DeletedItem> out;
  std::function<void(TCustomDirectory&, const std::string&, int)> walk = [&](TCustomDirectory& folder,
                                                                             const std::string& prefix, int depth) {
    EXPECT_TRUE(folder.Children) << prefix << " has no children list";
    for (size_t i = 0; depth < 64 && i < folder.ChildCount(); ++i) {
      TCustomItem* child = folder.Child(i);
      DeletedItem d;
      d.path = prefix + Utf16ToUtf8(child->GetName());
      d.item = child;
      if (auto* f = dynamic_cast<TNTFSFile*>(child)) d.record = f->MFTfileRef;
      if (auto* f = dynamic_cast<TNTFSDirectory*>(child)) d.record = f->MFTfileRef;
      out.push_back(d);
      if (TCustomDirectory* sub = child->AsDirectory()) walk(*sub, d.path + "/", depth + 1);
    }
  };
  walk(*drive.DeletedDir, "", 0);
  return out;
}

// A deleted entry of another tool: record, name (the last part of its path),
// path (empty for an orphan, whose folder is not known), size.
struct TheirEntry {
  int64_t record = 0;
  std::string name, path;
  int64_t size = 0;
  bool folder = false;
};

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The deleted files and folders of "fls -r -d -p -l": system files, streams
// and names whose record holds another file now ("realloc") left out;
// orphans lose their path.
std::vector<TheirEntry> FlsDeleted(const std::string& image) {
  std::string out;
  EXPECT_EQ(testsupport::Run({"fls", "-r", "-d", "-p", "-l", image}, &out), 0);
  std::vector<TheirEntry> entries;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    // "r/r * 70-128-2:", path, four times, size, uid, gid
    if (fields.size() < 7 || fields[0].find(" * ") == std::string::npos) continue;
    if (fields[0].find("realloc") != std::string::npos) continue;
    std::string path = fields[1];
    if (path.find(':') != std::string::npos) continue;
    const bool orphan = path.rfind("$OrphanFiles/", 0) == 0;
    // Free records without a name are no deleted files.
    if (orphan && BaseName(path).rfind("OrphanFile-", 0) == 0) continue;
    if (!orphan && (path[0] == '$' || path.find("/$") != std::string::npos)) continue;
    TheirEntry e;
    e.folder = fields[0][2] == 'd';
    const std::string inode = fields[0].substr(fields[0].find(" * ") + 3);
    e.record = std::stoll(inode.substr(0, inode.find('-')));
    e.name = ntfstest::CleanedPath(BaseName(path));
    e.path = orphan ? std::string() : ntfstest::CleanedPath(path);
    e.size = e.folder ? 0 : std::stoll(fields[6]);
    entries.push_back(e);
  }
  return entries;
}

// The named records ntfsundelete --scan lists, recoverable or not: record
// -> (name, size).
std::map<int64_t, std::pair<std::string, int64_t>> UndeleteScan(const std::string& image) {
  std::string out;
  testsupport::Run({"ntfsundelete", "--scan", "--force", image}, &out);
  std::map<int64_t, std::pair<std::string, int64_t>> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // "Inode    Flags  %age     Date    Time    Size  Filename"
    std::istringstream fields(line);
    std::string inode, flags, percent, date, time, size;
    if (!(fields >> inode >> flags >> percent >> date >> time >> size)) continue;
    if (inode.empty() || !std::isdigit(static_cast<unsigned char>(inode[0])) || percent.back() != '%') continue;
    std::string name;
    std::getline(fields >> std::ws, name);
    if (name == "<none>") continue;
    found[std::stoll(inode)] = {name, std::stoll(size)};
  }
  return found;
}

class NtfsDeleted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { volume_ = new DeletedVolume(); }
  static void TearDownTestSuite() {
    delete volume_;
    volume_ = nullptr;
  }
  // The deleted items by record, placeholders left out.
  std::map<int64_t, const DeletedItem*> DeletedByRecord() const {
    std::map<int64_t, const DeletedItem*> byRecord;
    for (const auto& [path, d] : ours) {
      const bool placeholder = d.item->Parent == m.drive->DeletedDir.get() && path.rfind("MFT ", 0) == 0;
      if ((d.item->Flags & ifDeleted) && !placeholder) byRecord[d.record] = &d;
    }
    return byRecord;
  }
  void SetUp() override {
    if (!volume_->Ok()) {
      if (volume_->Why() == "filling the volume failed") ADD_FAILURE() << volume_->Why();
      GTEST_SKIP() << volume_->Why();
    }
    m = ntfstest::MountImage(volume_->Image());
    ASSERT_TRUE(m.mounted);
    FindDeleted(*m.drive, nullptr);
    for (const DeletedItem& d : DeletedTree(*m.drive))
      EXPECT_TRUE(ours.emplace(d.path, d).second) << d.path << " is listed twice";
  }
  TCustomItem* Ours(const std::string& path) const {
    const auto found = ours.find(path);
    return found == ours.end() ? nullptr : found->second.item;
  }

  static DeletedVolume* volume_;
  ntfstest::MountedImage m;
  std::map<std::string, DeletedItem> ours;
};

DeletedVolume* NtfsDeleted::volume_ = nullptr;

TEST_F(NtfsDeleted, RebuildsTheFormerFolders) {
  const DeletedVolume& v = *volume_;
  // Root files directly in "Deleted"; a file of a live folder in a copy of
  // it that is not deleted; nested deleted folders once each, deleted.
  for (const char* path : {"rootgone.txt", "rootsmall.txt", "keep/gone.bin", "old/file3.bin", "old/sub/file2.txt",
                           "old/sub/deep/file1.bin", "old/sub/deep/file1b.bin"}) {
    TCustomItem* item = Ours(path);
    ASSERT_NE(item, nullptr) << path;
    EXPECT_TRUE(item->Flags & ifDeleted) << path;
    EXPECT_EQ(item->Condition, icGood) << path << ": its clusters are free";
  }
  ASSERT_NE(Ours("keep"), nullptr);
  EXPECT_FALSE(Ours("keep")->Flags & ifDeleted);
  for (const char* folder : {"old", "old/sub", "old/sub/deep"}) {
    ASSERT_NE(Ours(folder), nullptr) << folder;
    EXPECT_TRUE(Ours(folder)->Flags & ifDeleted) << folder;
    EXPECT_TRUE(Ours(folder)->AsDirectory()) << folder;
  }
  EXPECT_EQ(Ours("old/sub/deep")->AsDirectory()->ChildCount(), 2u) << "two deleted files share their folder";
  EXPECT_EQ(Ours("newdir"), nullptr);
  EXPECT_EQ(Ours("keep/alive.txt"), nullptr);
  // The freed folder's record holds the new folder now: its deleted file
  // goes under a placeholder of that record, not under the new folder.
  if (v.newdirRecord != v.wasRecord) GTEST_SKIP() << "ntfs-3g gave the new folder another record";
  EXPECT_EQ(Ours("was"), nullptr);
  const std::string placeholder = "MFT " + std::to_string(v.wasRecord);
  ASSERT_NE(Ours(placeholder + "/inner2.txt"), nullptr);
  EXPECT_EQ(Ours(placeholder)->Parent, m.drive->DeletedDir.get());
  if (v.newfileRecord == v.innerRecord) {
    EXPECT_EQ(Ours(placeholder + "/inner.txt"), nullptr) << "its record holds another file now";
  }
}

TEST_F(NtfsDeleted, ListsWhatFlsLists) {
  if (!ntfstest::HaveSleuthKit()) GTEST_SKIP() << "The Sleuth Kit is not installed";
  const auto byRecord = DeletedByRecord();
  const auto theirs = FlsDeleted(volume_->Image());
  ASSERT_FALSE(theirs.empty());
  std::set<int64_t> seen;
  for (const TheirEntry& e : theirs) {
    seen.insert(e.record);
    const auto found = byRecord.find(e.record);
    if (found == byRecord.end()) {
      ADD_FAILURE() << "record " << e.record << " (" << e.name << ") is not listed";
      continue;
    }
    const DeletedItem& d = *found->second;
    EXPECT_EQ(BaseName(d.path), e.name) << e.record;
    if (!e.path.empty()) {
      EXPECT_EQ(d.path, e.path) << e.record;
    }
    EXPECT_EQ(d.item->AsDirectory() != nullptr, e.folder) << d.path;
    if (!e.folder) {
      EXPECT_EQ(d.item->AsFile()->Size, e.size) << d.path;
    }
  }
  for (const auto& [record, d] : byRecord)
    EXPECT_TRUE(seen.count(record)) << d->path << " (record " << record << ") is listed but fls does not know it";
}

TEST_F(NtfsDeleted, ListsWhatNtfsundeleteFinds) {
  if (!testsupport::HaveProgram("ntfsundelete")) GTEST_SKIP() << "ntfsundelete is not installed";
  const auto theirs = UndeleteScan(volume_->Image());
  ASSERT_FALSE(theirs.empty());
  const auto byRecord = DeletedByRecord();
  for (const auto& [record, entry] : theirs) {
    const auto found = byRecord.find(record);
    if (found == byRecord.end()) {
      ADD_FAILURE() << "record " << record << " (" << entry.first << ") is not listed";
      continue;
    }
    EXPECT_EQ(BaseName(found->second->path), ntfstest::CleanedPath(entry.first)) << record;
    if (const TCustomFile* file = found->second->item->AsFile()) {
      EXPECT_EQ(file->Size, entry.second) << record;
    }
  }
  for (const auto& [record, d] : byRecord) EXPECT_TRUE(theirs.count(record)) << d->path << " is not in its scan";
}

// Without the MFT's bitmap the record headers tell which records are free:
// the same deleted items, and no live file among them.
TEST_F(NtfsDeleted, WithoutTheMftBitmapTheRecordHeadersDecide) {
  ntfstest::MountedImage again = ntfstest::MountImage(volume_->Image());
  ASSERT_TRUE(again.mounted);
  TNTFSAttrWalker walker(again.drive->MFTRecord);
  bool hidden = false;
  while (auto attr = walker.Next())
    if (attr->Type == atBitmap) {
      again.drive->MFTRecord[attr->Offset] = 0xB8;  // a type nothing reads
      hidden = true;
    }
  ASSERT_TRUE(hidden);
  testsupport::RecordingMessageBox boxes;
  FindDeleted(*again.drive, nullptr);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "NTFS file system error: cannot locate system file ($MFT:Bitmap).");
  std::set<std::string> paths, expected;
  for (const DeletedItem& d : DeletedTree(*again.drive)) paths.insert(d.path);
  for (const auto& [path, d] : ours) expected.insert(path);
  EXPECT_EQ(paths, expected);
}

// rprobe list --deleted prints the items of the "Deleted" folder with the
// paths they had; save --deleted writes each deleted file with the bytes
// icat reads from its record.
TEST_F(NtfsDeleted, RprobeSavesWhatIcatReads) {
  if (!ntfstest::HaveSleuthKit()) GTEST_SKIP() << "The Sleuth Kit is not installed";
  const std::string& image = volume_->Image();
  std::string listing;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "list", image, "--deleted"}, &listing), 0);
  std::map<std::string, int64_t> deletedFiles;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_NE(fields[0], "keep/alive.txt") << "a live file is listed";
    if (fields[1] != "file" || fields[3] != "1") continue;
    EXPECT_EQ(fields[5], "good") << line;
    deletedFiles[fields[0]] = std::stoll(fields[6]);
  }
  for (const auto& [path, d] : ours)
    if (d.item->AsFile()) {
      EXPECT_EQ(deletedFiles.count(path), 1u) << path << " is not listed by rprobe";
    }
  testsupport::TempDir saved;
  std::string report;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "save", image, saved.Path(), "--deleted"}, &report), 0)
      << report;
  for (const auto& [path, record] : deletedFiles) {
    const std::vector<uint8_t> theirs = ntfstest::TskBytes(image, std::to_string(record));
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(saved.File(path));
    EXPECT_EQ(bytes.size(), theirs.size()) << path;
    EXPECT_TRUE(bytes == theirs) << path << " differs from icat's";
  }
  EXPECT_EQ(DeletedInode(saved.File("keep/alive.txt")), 0u) << "live files are not saved with --deleted";
}

}  // namespace
