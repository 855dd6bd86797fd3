// Folders of NTFS volumes made by mkntfs and filled through ntfs-3g: the
// listing against The Sleuth Kit's, key order of large (multi-level)
// indexes, name spaces and the system records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/ntfs/ntfsindex.h"
#include "ntfsitemsfixture.h"

using namespace ntfstest;

namespace {

TNTFSDirectory* Folder(const std::vector<ListedItem>& listed, const std::string& path) {
  return dynamic_cast<TNTFSDirectory*>(FindListed(listed, path));
}

// Lists the drive and compares paths, kinds and sizes with "fls -r -p -l".
void ExpectListingLikeSleuthKit(TNTFSdrive& drive, const std::string& image) {
  const auto listed = ListNtfsTree(drive);
  std::map<std::string, std::pair<bool, int64_t>> ours, theirs;
  for (const ListedItem& l : listed) {
    EXPECT_TRUE(ours.emplace(l.path, std::make_pair(l.folder, l.size)).second) << "listed twice: " << l.path;
  }
  for (const auto& [path, e] : TskEntries(image)) theirs[path] = {e.folder, e.size};
  // The differences alone, so that a failure names them.
  std::string onlyOurs, onlyTheirs;
  for (const auto& [path, e] : ours)
    if (!theirs.count(path) || theirs[path] != e) onlyOurs += " " + path + "(" + std::to_string(e.second) + ")";
  for (const auto& [path, e] : theirs)
    if (!ours.count(path) || ours[path] != e) onlyTheirs += " " + path + "(" + std::to_string(e.second) + ")";
  EXPECT_EQ(onlyOurs, "");
  EXPECT_EQ(onlyTheirs, "");
}

class NtfsStandardFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StandardVolume().Ok()) GTEST_SKIP() << StandardVolume().Why();
    m_ = MountImage(StandardVolume().Image());
    ASSERT_TRUE(m_.mounted);
    listed_ = ListNtfsTree(*m_.drive);
  }
  MountedImage m_;
  std::vector<ListedItem> listed_;
};

TEST_F(NtfsStandardFolders, ListsWhatTheSleuthKitLists) {
  if (!HaveSleuthKit()) GTEST_SKIP() << "sleuthkit missing";
  ExpectListingLikeSleuthKit(*m_.drive, StandardVolume().Image());
}

TEST_F(NtfsStandardFolders, LargeIndexListsEveryEntryInKeyOrder) {
  TNTFSDirectory* many = Folder(listed_, "many");
  ASSERT_NE(many, nullptr);
  // The folder's index has INDX blocks below blocks: its allocation holds
  // more blocks than one level of the root can point to alone.
  std::vector<uint8_t> record;
  ASSERT_TRUE(m_.drive->ReadFileRecord(static_cast<uint64_t>(many->MFTfileRef), record));
  TNTFSAttrData allocation;
  ASSERT_TRUE(m_.drive->OpenAttribute(record, atIndexAllocation, u"$I30", allocation));
  EXPECT_GT(allocation.DataSize(), 20 * 4096);
  std::vector<std::string> names;
  for (size_t i = 0; i < many->ChildCount(); ++i) names.push_back(Utf16ToUtf8(many->Child(i)->Name));
  ASSERT_EQ(names.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "file_0000.txt");
  EXPECT_EQ(names.back(), "file_1999.txt");
  // Sizes come from the records.
  EXPECT_EQ(static_cast<TCustomFile*>(many->Child(1234))->Size, 1234 % 7);
}

TEST_F(NtfsStandardFolders, NameSpacesListEachFileOnceUnderItsLongName) {
  TNTFSDirectory* names = Folder(listed_, "names");
  ASSERT_NE(names, nullptr);
  std::multiset<std::string> shown;
  for (size_t i = 0; i < names->ChildCount(); ++i) shown.insert(Utf16ToUtf8(names->Child(i)->Name));
  // "trailing." and "a:b" are POSIX names, the first file has a Win32 and a
  // DOS name.
  EXPECT_EQ(shown, (std::multiset<std::string>{"Grüße ünïcødé.txt", "Long File Name.txt", "a_b", "trailing."}));
  std::vector<uint8_t> record;
  auto* posix = static_cast<TNTFSFile*>(FindListed(listed_, "names/a_b"));
  ASSERT_NE(posix, nullptr);
  ASSERT_TRUE(posix->ReadOwnRecord(record));
  EXPECT_TRUE(FindAttributeFileNameByType(record, nsPOSIX).has_value());
  auto* both = static_cast<TNTFSFile*>(FindListed(listed_, "names/Long File Name.txt"));
  ASSERT_NE(both, nullptr);
  ASSERT_TRUE(both->ReadOwnRecord(record));
  EXPECT_TRUE(FindAttributeFileNameByType(record, nsDOS).has_value());
}

TEST_F(NtfsStandardFolders, SystemRecordsAreNeverChildren) {
  for (const ListedItem& l : listed_) {
    const int64_t ref =
        l.folder ? static_cast<TNTFSDirectory*>(l.item)->MFTfileRef : static_cast<TNTFSFile*>(l.item)->MFTfileRef;
    EXPECT_GE(ref, 16) << l.path;
  }
  EXPECT_EQ(FindListed(listed_, "$MFT"), nullptr);
}

TEST_F(NtfsStandardFolders, ItemsCarryAttributesAndTimes) {
  auto* compressed = static_cast<TNTFSFile*>(FindListed(listed_, "comp/text.txt"));
  ASSERT_NE(compressed, nullptr);
  EXPECT_TRUE(compressed->Attributes & 0x800);
  auto* comp = Folder(listed_, "comp");
  ASSERT_NE(comp, nullptr);
  EXPECT_TRUE(comp->Attributes & 0x10000000);
  auto* plain = static_cast<TNTFSFile*>(FindListed(listed_, "big.bin"));
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->Attributes & 0x800);
  EXPECT_NE(plain->ModifiedDate, 0);
  EXPECT_NE(plain->CreatedDate, 0);
  EXPECT_NE(plain->AccessedDate, 0);
}

TEST_F(NtfsStandardFolders, WalkStopsWhenTheCallbackSaysSo) {
  TNTFSDirectory* many = Folder(listed_, "many");
  ASSERT_NE(many, nullptr);
  int seen = 0;
  EXPECT_FALSE(ForEachNTFSDirEntry(
      *many, [&](uint64_t, const std::vector<uint8_t>*, const TNTFSFileName&) { return ++seen < 700; }, false));
  EXPECT_EQ(seen, 700);
}

struct ClusterCase {
  const char* name;
  int sizeMiB;
  int clusterSize;
};

void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

class NtfsClusterFolders : public ::testing::TestWithParam<ClusterCase> {};

// A small volume per cluster size, with a folder large enough for INDX
// blocks (index blocks are smaller than clusters from 8 KiB on).
const NtfsVolume& ClusterVolume(const ClusterCase& c) {
  static std::map<int, std::unique_ptr<NtfsVolume>> volumes;
  auto& v = volumes[c.clusterSize];
  if (!v)
    v = std::make_unique<NtfsVolume>(c.sizeMiB, c.clusterSize, [](const NtfsMount& m) {
      bool ok = PutFile(m.File("one.bin"), Pattern(150000, 1)) && PutFile(m.File("tiny.txt"), Pattern(20, 2));
      mkdir(m.File("dir").c_str(), 0755);
      for (int i = 0; i < 300 && ok; ++i)
        ok = PutFile(m.File("dir/entry with a longer name " + std::to_string(i)), Pattern(i, 3 + i));
      return ok;
    });
  return *v;
}

TEST_P(NtfsClusterFolders, ListsAndReadsWhatTheSleuthKitFindsAtEveryClusterSize) {
  const NtfsVolume& volume = ClusterVolume(GetParam());
  if (!volume.Ok()) GTEST_SKIP() << volume.Why();
  if (!HaveSleuthKit()) GTEST_SKIP() << "sleuthkit missing";
  MountedImage m = MountImage(volume.Image());
  ASSERT_TRUE(m.mounted);
  ExpectListingLikeSleuthKit(*m.drive, volume.Image());
  const auto listed = ListNtfsTree(*m.drive);
  auto* dir = Folder(listed, "dir");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->ChildCount(), 300u);
  // Whole clusters of a file known by its first cluster.
  auto* one = dynamic_cast<TNTFSFile*>(FindListed(listed, "one.bin"));
  ASSERT_NE(one, nullptr);
  TNTFSReadContext ctx;
  ASSERT_TRUE(one->OpenCtx(ctx));
  ASSERT_FALSE(ctx.Data.Runs.Empty());
  TNTFSFile raw;
  raw.Drive = m.drive.get();
  raw.RawClus = ctx.Data.Runs.Extents().front().Lcn;
  raw.Size = std::min<int64_t>(ctx.Data.Runs.Extents().front().Length * GetParam().clusterSize, 150000);
  TNTFSReadContext rawCtx;
  ASSERT_TRUE(raw.OpenCtx(rawCtx));
  std::vector<uint8_t> bytes(static_cast<size_t>(raw.Size));
  int64_t read = 0;
  ASSERT_TRUE(raw.CtxReadRaw(rawCtx, raw.Size, read, bytes.data()));
  ASSERT_EQ(read, raw.Size);
  const auto expected = Pattern(150000, 1);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
  // The file itself saves whole.
  testsupport::TempDir out;
  ASSERT_TRUE(one->SaveTo(out.Path() + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("one.bin")), expected);
}

INSTANTIATE_TEST_SUITE_P(Clusters, NtfsClusterFolders,
                         ::testing::Values(ClusterCase{"c512", 4, 512}, ClusterCase{"c2k", 4, 2048},
                                           ClusterCase{"c8k", 8, 8192}, ClusterCase{"c64k", 8, 65536}),
                         [](const ::testing::TestParamInfo<ClusterCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Damaged indexes: the sub-node references of an INDX block of "many"
// (whose root points to one block above the leaf blocks) are rewritten on a
// copy of the standard volume.
struct FolderDamageCase {
  const char* name;
  // The new sub-node VCN of every entry but the first, from the first
  // entry's VCN.
  int64_t (*vcn)(int64_t first);
};

void PrintTo(const FolderDamageCase& c, std::ostream* os) { *os << c.name; }

class NtfsDamagedIndex : public ::testing::TestWithParam<FolderDamageCase> {};

// Rewrites the sub-node VCNs of the entries in [first, end) of fixed (raw:
// the same bytes before the fix-up) except the first entry's; skips bytes
// that the fix-up replaces. Returns the entries changed; firstVcn receives
// the first entry's sub-node VCN.
int RewriteSubNodes(std::vector<uint8_t>& raw, const std::vector<uint8_t>& fixed, size_t first, size_t end,
                    int64_t (*vcnOf)(int64_t), int64_t& firstVcn) {
  firstVcn = -1;
  int changed = 0;
  for (size_t at = first; at + 16 <= end;) {
    const uint16_t length = GetLE16(&fixed[at + 8]), flags = GetLE16(&fixed[at + 12]);
    if (length < 16 || at + length > end) break;
    if (flags & kIndexEntryHasSubNode) {
      const size_t vcnAt = at + length - 8;
      if (firstVcn < 0) {
        firstVcn = static_cast<int64_t>(GetLE64(&fixed[vcnAt]));
      } else if (vcnAt % 512 < 502) {
        const auto vcn = static_cast<uint64_t>(vcnOf(firstVcn));
        for (int i = 0; i < 8; ++i) raw[vcnAt + i] = static_cast<uint8_t>(vcn >> (8 * i));
        ++changed;
      }
    }
    if (flags & kIndexEntryLast) break;
    at += length;
  }
  return changed;
}

TEST_P(NtfsDamagedIndex, WalkEndsAndListsEachEntryOnce) {
  if (!StandardVolume().Ok()) GTEST_SKIP() << StandardVolume().Why();
  testsupport::TempDir dir;
  const std::string image = dir.File("damaged.img");
  auto bytes = testsupport::ReadFileBytes(StandardVolume().Image());
  int64_t blockAt = -1, blockBytes = 0;
  {
    MountedImage m = MountImage(StandardVolume().Image());
    ASSERT_TRUE(m.mounted);
    const auto listed = ListNtfsTree(*m.drive);
    auto* many = Folder(listed, "many");
    ASSERT_NE(many, nullptr);
    // The block the root's last entry points to.
    int64_t vcn = -1;
    std::vector<uint8_t> record;
    ASSERT_TRUE(m.drive->ReadFileRecord(static_cast<uint64_t>(many->MFTfileRef), record));
    TNTFSAttrData rootData, allocation;
    ASSERT_TRUE(m.drive->OpenAttribute(record, atIndexRoot, u"$I30", rootData));
    ASSERT_TRUE(m.drive->OpenAttribute(record, atIndexAllocation, u"$I30", allocation));
    const auto root = ParseIndexRoot(rootData.Resident);
    ASSERT_TRUE(root.has_value());
    ForEachIndexEntry(rootData.Resident, root->FirstEntry, root->EntriesEnd, [&](const TNTFSIndexEntry& e) {
      if (e.HasSubNode() && vcn < 0) vcn = e.SubNodeVcn;
      return true;
    });
    ASSERT_GE(vcn, 0);
    const int64_t clusterBytes = m.drive->BytesPerClus;
    blockBytes = root->IndexBlockSize;
    const int64_t byte = vcn * (blockBytes < clusterBytes ? 512 : clusterBytes);
    const TNTFSExtent* e = allocation.Runs.Find(byte / clusterBytes);
    ASSERT_TRUE(e && !e->IsSparse());
    blockAt = (e->Lcn + byte / clusterBytes - e->Vcn) * clusterBytes + byte % clusterBytes;
  }
  std::vector<uint8_t> block(bytes.begin() + blockAt, bytes.begin() + blockAt + blockBytes);
  std::vector<uint8_t> fixed = block;
  ASSERT_TRUE(ApplyFixup(fixed.data(), fixed.size()));
  const auto header = ParseIndexBlock(fixed);
  ASSERT_TRUE(header.has_value());
  int64_t firstVcn = -1;
  ASSERT_GT(RewriteSubNodes(block, fixed, header->FirstEntry, header->EntriesEnd, GetParam().vcn, firstVcn), 0);
  std::copy(block.begin(), block.end(), bytes.begin() + blockAt);
  testsupport::WriteFileBytes(image, bytes);

  MountedImage m = MountImage(image);
  ASSERT_TRUE(m.mounted);
  const auto listed = ListNtfsTree(*m.drive);
  auto* many = Folder(listed, "many");
  ASSERT_NE(many, nullptr);
  std::set<std::u16string> names;
  for (size_t i = 0; i < many->ChildCount(); ++i)
    EXPECT_TRUE(names.insert(many->Child(i)->Name).second) << Utf16ToUtf8(many->Child(i)->Name);
  EXPECT_GT(names.size(), 0u);
  EXPECT_LT(names.size(), 2000u);
  // What was left out makes the folder one that was read in part.
  EXPECT_TRUE(many->ChildrenIncomplete);
  EXPECT_FALSE(many->ChildrenReadWhole());
  // The rest of the volume is still listed.
  EXPECT_NE(FindListed(listed, "deep/a/b/inner.txt"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, NtfsDamagedIndex,
    ::testing::Values(FolderDamageCase{"all_to_the_first_block", [](int64_t first) { return first; }},
                      FolderDamageCase{"past_the_allocation", [](int64_t) { return int64_t{0x7FFFFFFF}; }},
                      FolderDamageCase{"largest", [](int64_t) { return int64_t{0x0000FFFFFFFFFFFF}; }}),
    [](const ::testing::TestParamInfo<FolderDamageCase>& info) { return std::string(info.param.name); });

}  // namespace
