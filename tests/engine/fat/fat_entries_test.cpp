// Folder records: the plausibility test, short and long names, deleted
// entries, the switches of a folder read, and walks of damaged trees.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "engine/fat/fatoptions.h"
#include "fatfixture.h"

using namespace fattest;

namespace {

// Builds a folder record in memory from an 11-byte space-padded name, which has to be at least 11
// characters long because memcpy takes that many without looking for an end. The cluster is split
// as FAT32 stores it: the low word at 26 and the high word at 20, both little-endian. Cluster
// 0x12345 gives 0x45, 0x23 at 26 and 0x01, 0x00 at 20.
TFATRecord Record(const char* name11, uint8_t attr = 0x20, uint32_t cluster = 3) {
  TFATRecord r;
  std::memcpy(r.Bytes, name11, 11);
  r.Bytes[11] = attr;
  r.Bytes[26] = static_cast<uint8_t>(cluster);
  r.Bytes[27] = static_cast<uint8_t>(cluster >> 8);
  r.Bytes[20] = static_cast<uint8_t>(cluster >> 16);
  r.Bytes[21] = static_cast<uint8_t>(cluster >> 24);
  return r;
}

TEST(FatRecordTest, PlausibilityTable) {
  struct Case {
    const char* what;
    TFATRecord record;
    bool valid;
  };
  TFATRecord badTime = Record("FILE    TXT");
  // The largest valid value is 29 (58 seconds), so 30 is the first one out of range.
  badTime.Bytes[22] = 30;  // seconds/2 = 30
  TFATRecord badMonth = Record("FILE    TXT");
  badMonth.Bytes[24] = 0x01;  // day 1, month 0
  // A stored 0x05 stands for a real first character 0xE5, because 0xE5 itself in that place marks
  // a deleted record.
  TFATRecord escaped = Record("\x05" "ILE    TXT");
  TFATRecord deleted = Record("\xE5" "ILE    TXT");
  // Attribute 0x0F marks a part of a long name. The 'A' is then no letter but the order byte 0x41:
  // part 1 with the flag 0x40 for the last part.
  TFATRecord lfn = Record("AB         ", 0x0F, 0);
  const Case cases[] = {
      {"plain", Record("FILE    TXT"), true},
      {"dot inside", Record("FI.E    TXT"), false},
      {"dot record", Record(".          ", 0x10), false},
      {"forbidden plus", Record("FI+E    TXT"), false},
      {"control byte", Record("FI\x01" "E    TXT"), false},
      {"0x05 first", escaped, true},
      {"deleted", deleted, true},
      {"cluster past end", Record("FILE    TXT", 0x20, 102), false},
      {"last cluster", Record("FILE    TXT", 0x20, 101), true},
      {"label with cluster", Record("LABEL      ", 0x08, 5), false},
      {"attribute 0x40", Record("FILE    TXT", 0x40), false},
      // Times do not decide whether a record is a file.
      {"bad time", badTime, true},
      {"bad month", badMonth, true},
      {"long name", lfn, true},
      {"zeros", TFATRecord{}, true},
  };
  // Data clusters are numbered from 2, so a volume of 100 clusters ends at 101: that one is
  // accepted and 102 is refused.
  for (const Case& c : cases) EXPECT_EQ(TFATAnalyser::IsValidDirEntry(c.record.Bytes, 100), c.valid) << c.what;
  // Whether a sector holds folder records at all still asks for dates a
  // calendar has.
  for (const auto& [what, record, folderData] :
       {std::tuple{"plain", Record("FILE    TXT"), true}, std::tuple{"bad time", badTime, false},
        std::tuple{"bad month", badMonth, false}}) {
    // Sixteen copies of one record fill the sector, so no other record can sway the verdict. The
    // two bad dates and times that passed the record test above must fail here.
    uint8_t sector[512];
    for (size_t at = 0; at < sizeof sector; at += 32) std::memcpy(sector + at, record.Bytes, 32);
    EXPECT_EQ(TFATAnalyser::IsDirectorySector(sector, sizeof sector, UINT32_MAX, 100), folderData) << what;
  }
}

// Records with a date or time no calendar has, as cameras write them: the
// volume mounts, the files are listed as The Sleuth Kit lists them, and the
// field that is out of range reads as unknown (0).
struct BadTimeCase {
  // Becomes the last part of the test's name, so it may hold letters, digits and underscores and
  // must differ from case to case.
  const char* name;
  size_t offset;  // of the word in the record
  uint16_t value;
  // A pointer to member, so that one test body can check whichever field the case damages.
  uint16_t TCustomItem::*field;
};
// googletest finds this overload by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const BadTimeCase& c, std::ostream* os) { *os << c.name; }

class FatBadTimeTest : public ::testing::TestWithParam<BadTimeCase> {};

TEST_P(FatBadTimeTest, EntryIsListedWithItsTimeUnknown) {
  if (!HaveFatTools() || !HaveSleuthKit()) GTEST_SKIP() << "dosfstools, mtools or sleuthkit missing";
  const BadTimeCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string image = dir.File("v.img");
  ASSERT_TRUE(MakeFat(image, 20000, {"-F", "16"}));
  ASSERT_EQ(Mtools("mmd", image, {"::/DCIM"}), 0);
  ASSERT_TRUE(PutFile(dir, image, "::/ROOT.JPG", 3000, 1));
  ASSERT_TRUE(PutFile(dir, image, "::/DCIM/IMG1.JPG", 5000, 2));
  auto bytes = testsupport::ReadFileBytes(image);
  // Every live record of the volume gets the value: the root holds nothing
  // else.
  for (const char* name11 : {"ROOT    JPG", "DCIM       ", "IMG1    JPG"}) {
    const size_t at = FindRecord(bytes, name11);
    // Without this stop npos + offset would wrap round, for example to 23 for offset 24, and the
    // value would land in the boot sector.
    ASSERT_NE(at, std::string::npos) << name11;
    Put16(bytes, at + c.offset, c.value);
  }
  // The Sleuth Kit reads the image from disk, so the damaged bytes go back there; MountBytes below
  // gets the same bytes from memory.
  testsupport::WriteFileBytes(image, bytes);
  std::set<std::string> tsk;
  for (const auto& [path, f] : TskFiles(image, false)) tsk.insert(path);
  // Pins the reference list itself, so that the comparison at the end can't pass with two empty
  // sets.
  ASSERT_EQ(tsk, (std::set<std::string>{"ROOT.JPG", "DCIM/IMG1.JPG"}));

  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  std::set<std::string> ours;
  for (const Listed& l : ListTree(*m.drive)) {
    // The reference set holds files alone, so DCIM is left out of the comparison; its damaged
    // record still has to be followed to reach IMG1.JPG.
    if (l.folder) continue;
    ours.insert(l.path);
    EXPECT_EQ(l.item->*c.field, 0) << l.path;
  }
  EXPECT_EQ(ours, tsk);
}

// A date word is (year - 1980) << 9 | month << 5 | day and a time word is hour << 11 | minute << 5
// | seconds / 2. So 30 << 9 is the year 2010 with month and day 0, and 24 << 11 is hour 24. Each
// case puts one word out of range.
INSTANTIATE_TEST_SUITE_P(
    Fields, FatBadTimeTest,
    ::testing::Values(BadTimeCase{"modified_date_month_and_day_0", 24, 30 << 9, &TCustomItem::ModifiedDate},
                      BadTimeCase{"modified_time_60_seconds", 22, 30, &TCustomItem::ModifiedTime},
                      BadTimeCase{"created_time_hour_24", 14, 24 << 11, &TCustomItem::CreatedTime},
                      BadTimeCase{"created_date_month_13", 16, (30 << 9) | (13 << 5) | 1, &TCustomItem::CreatedDate},
                      BadTimeCase{"access_date_day_0", 18, (30 << 9) | (1 << 5), &TCustomItem::AccessedDate}),
    [](const ::testing::TestParamInfo<BadTimeCase>& info) { return std::string(info.param.name); });

TEST(FatRecordTest, NamesAndEntryKinds) {
  EXPECT_EQ(TFATAnalyser::FormatShortName(reinterpret_cast<const uint8_t*>("README  TXT")), u"README.TXT");
  // Spaces are dropped inside the name too, not just the padding at its end.
  EXPECT_EQ(TFATAnalyser::FormatShortName(reinterpret_cast<const uint8_t*>("A B     C  ")), u"AB.C");
  EXPECT_EQ(TFATAnalyser::FormatShortName(reinterpret_cast<const uint8_t*>("NOEXT      ")), u"NOEXT");
  // Byte 0x80 comes out as the euro sign, as in Windows-1252.
  EXPECT_EQ(TFATAnalyser::FormatShortName(reinterpret_cast<const uint8_t*>("\x80URO    TXT")), u"\u20ACURO.TXT");
  // A label is one run of 11 bytes, so no dot is put before the last three.
  EXPECT_EQ(TFATAnalyser::FormatLabel(reinterpret_cast<const uint8_t*>("MY DISK    ")), u"MYDISK");
  // Values just below the bad mark are read by type: FAT12's 0xFF0 is an ordinary link, while
  // FAT16's 0xFFF1 below counts as bad.
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(ftFAT12, 0xFF0), fekUsed);
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(ftFAT12, 0xFF7), fekBad);
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(ftFAT12, 0xFF8), fekEndOfChain);
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(ftFAT16, 0xFFF1), fekBad);
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(ftFAT32, 0x0FFFFFF8), fekEndOfChain);
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(ftFAT32, 0), fekFree);
  // For type number 9 even 0xFFFF, which ends a chain on FAT16, is taken as used.
  EXPECT_EQ(TFATAnalyser::ClassifyFATEntry(9, 0xFFFF), fekUsed);
}

class FatFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    // FATOptions is global and a test here changes DeletedChar, so TearDown puts this copy back
    // for the tests that follow.
    saved_ = FATOptions;
    image_ = dir_.File("v.img");
    ASSERT_TRUE(MakeFat(image_, 20000, {"-F", "16"}));
  }
  void TearDown() override { FATOptions = saved_; }
  testsupport::TempDir dir_;
  std::string image_;
  TFATOptions saved_;
};

// Each part of a long name carries a checksum of the 11-byte short name. Changing one byte of the
// short name breaks the match, and the file must then be listed by its short name.
TEST_F(FatFolderTest, LongNameNeedsItsShortRecordsChecksum) {
  ASSERT_TRUE(PutFile(dir_, image_, "::/Long file name.txt", 10, 1));
  auto bytes = testsupport::ReadFileBytes(image_);
  const size_t at = FindRecord(bytes, "LONGFI~1TXT");
  ASSERT_NE(at, std::string::npos);
  // The untouched volume is listed first, to show that the long name is read at all and that the
  // changed byte alone makes the difference.
  MountedImage good = MountBytes(bytes);
  ASSERT_EQ(ListTree(*good.drive).at(0).path, "Long file name.txt");
  bytes[at + 1] = 'X';  // the long name no longer belongs to this record
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  const auto listed = ListTree(*m.drive);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, "LXNGFI~1.TXT");
}

TEST_F(FatFolderTest, NamesOf255Characters) {
  // 251 + 4 = 255 characters, the longest name VFAT allows. At 13 characters a part it spans 20
  // records, more than one 512-byte sector holds.
  const std::string name = std::string(251, 'n') + ".txt";
  ASSERT_TRUE(PutFile(dir_, image_, "::/" + name, 10, 1));
  MountedImage m = MountImage(image_);
  ASSERT_TRUE(m.mounted);
  EXPECT_EQ(ListTree(*m.drive).at(0).path, name);
}

TEST_F(FatFolderTest, DeletedEntriesAndTheSwitches) {
  // Upper-case names: mtools gives them no long name.
  ASSERT_EQ(Mtools("mmd", image_, {"::/SUB", "::/GONE"}), 0);
  ASSERT_TRUE(PutFile(dir_, image_, "::/KEEP.TXT", 10, 1));
  ASSERT_TRUE(PutFile(dir_, image_, "::/HELLO.TXT", 10, 2));
  ASSERT_TRUE(PutFile(dir_, image_, "::/SUB/X", 10, 3));
  // The deletions come after all the copies, since a later copy could reuse a freed record and
  // wipe out the deleted name.
  ASSERT_EQ(Mtools("mdel", image_, {"::/HELLO.TXT"}), 0);
  ASSERT_EQ(Mtools("mdeltree", image_, {"::/GONE"}), 0);
  MountedImage m = MountImage(image_);
  ASSERT_TRUE(m.mounted);
  // The switches act while a folder is read, so the old children are freed and read again for each
  // setting; the mount stays the same.
  auto names = [&](bool include, bool only) {
    DirReadIncludeDeleted = include;
    DirReadOnlyDeleted = only;
    m.drive->RootDir->FreeChildren();
    m.drive->RootDir->ReadChildren();
    std::set<std::string> out;
    for (size_t i = 0; i < m.drive->RootDir->ChildCount(); ++i)
      out.insert(Utf16ToUtf8(m.drive->RootDir->Child(i)->GetName()));
    return out;
  };
  EXPECT_EQ(names(false, false), (std::set<std::string>{"KEEP.TXT", "SUB"}));
  // Deleting overwrites the first character of the short name, so the configured DeletedChar
  // stands in for it.
  EXPECT_EQ(names(true, false), (std::set<std::string>{"KEEP.TXT", "SUB", "_ELLO.TXT", "_ONE"}));
  // KEEP.TXT goes, but the live folder SUB stays even when only deleted entries are wanted.
  EXPECT_EQ(names(true, true), (std::set<std::string>{"SUB", "_ELLO.TXT", "_ONE"}));
  FATOptions.DeletedChar = u'#';
  EXPECT_EQ(names(true, true), (std::set<std::string>{"SUB", "#ELLO.TXT", "#ONE"}));
}

// Followed blindly, the deleted B would show the contents of A, which hold B again, and the walk
// would not end. The entry is left out of the listing altogether.
TEST_F(FatFolderTest, DeletedFolderPointingAtAnAncestorIsNotFollowed) {
  ASSERT_EQ(Mtools("mmd", image_, {"::/A", "::/A/B"}), 0);
  ASSERT_TRUE(PutFile(dir_, image_, "::/A/B/F.TXT", 10, 1));
  auto bytes = testsupport::ReadFileBytes(image_);
  const size_t a = FindRecord(bytes, "A          ");
  const size_t b = FindRecord(bytes, "B          ");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // b becomes a deleted folder whose cluster is a's.
  bytes[b] = 0xE5;
  // Copying the low word is enough, as FAT16 cluster numbers have 16 bits.
  Put16(bytes, b + 26, Get16(bytes, a + 26));
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  const auto listed = ListTree(*m.drive);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, "A");
}

}  // namespace
