// NTFS files and folders without a volume: time conversion, the EFS backup
// layout, items made from file-name values and hand-built records, their
// order, rows, report lines and session fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/stream.h"
#include "core/textconv.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsefs.h"
#include "engine/ntfs/ntfsfile.h"
#include "tests/support/fakemainform.h"

namespace {

// Sets the time zone for the life of the object.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    // Kept apart from the text, because an unset TZ and an empty one are different states to
    // restore.
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the changed TZ; the destructor does the same after restoring it.
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// File times count steps of 100 ns, ten million to the second.
constexpr uint64_t kTicks = 10000000ull;
// The Unix epoch as a file time: file times start in 1601, 11644473600 seconds before 1970.
constexpr uint64_t kUnixEpoch = 11644473600ull * kTicks;

// Year since 1980 from bit 9, month from bit 5, day below. 2020-06-15 gives 40 * 512 + 6 * 32 + 15
// = 20687.
uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored in steps of two, so an odd second is rounded down: 57 / 2 = 28, which reads
// back as 56.
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// A file time, the zone to convert it in, and the expected result. Where ok is false, both words
// are expected to be 0.
struct TimeCase {
  const char* name;
  const char* zone;
  uint64_t fileTime;
  bool ok;
  uint16_t date, time;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class FileTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FileTimeTest, ConvertsUtcToLocalDosWords) {
  const TimeCase& c = GetParam();
  // Has to be set before the conversion and live until it is done, as the local time depends on
  // TZ.
  ZoneGuard zone(c.zone);
  // Start values other than 0 show that a failed conversion clears both words and does not just
  // leave them alone.
  uint16_t date = 1, time = 1;
  EXPECT_EQ(FileTimeToDosDateTime(c.fileTime, date, time), c.ok);
  EXPECT_EQ(date, c.date);
  EXPECT_EQ(time, c.time);
}

// 2020-06-15 12:34:56 UTC.
constexpr uint64_t kJune2020 = kUnixEpoch + 1592224496ull * kTicks;

// Berlin is two hours ahead of UTC in June, so 12:34 becomes 14:34. The DOS year has 7 bits and
// ends at 1980 + 127 = 2107; 4500000000 seconds after 1970 lie in 2112. One day after the Unix
// epoch is still before 1980, the first year the format can hold.
INSTANTIATE_TEST_SUITE_P(
    Times, FileTimeTest,
    ::testing::Values(TimeCase{"utc", "UTC", kJune2020, true, DosDate(2020, 6, 15), DosTime(12, 34, 56)},
                      TimeCase{"summer_time_berlin", "Europe/Berlin", kJune2020, true, DosDate(2020, 6, 15),
                               DosTime(14, 34, 56)},
                      TimeCase{"odd_second_rounds_down", "UTC", kJune2020 + kTicks + 1234, true, DosDate(2020, 6, 15),
                               DosTime(12, 34, 56)},
                      TimeCase{"zero", "UTC", 0, false, 0, 0},
                      TimeCase{"before_1980", "UTC", kUnixEpoch + 86400 * kTicks, false, 0, 0},
                      TimeCase{"after_2107", "UTC", kUnixEpoch + 4500000000ull * kTicks, false, 0, 0},
                      TimeCase{"largest", "UTC", ~0ull, false, 0, 0}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// Little-endian read without a bounds check: the caller makes sure that at + 4 is inside. The top
// byte is widened to unsigned first, since shifting it as an int could reach the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint64_t Le64(const std::vector<uint8_t>& b, size_t at) { return Le32(b, at) | (uint64_t{Le32(b, at + 4)} << 32); }
// Puts a zero byte after each character, which is UTF-16LE for ASCII text only.
std::vector<uint8_t> Wide(const std::string& text) {
  std::vector<uint8_t> out;
  for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
  return out;
}
// The range at to at + n must lie inside b; nothing here checks it.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                              b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(NtfsEfsBackup, PrologueFollowsTheRawLayout) {
  std::vector<uint8_t> efs(40, 0xAB);
  // The value begins with its own size, 40, as a little-endian number. The 0xAB bytes behind it
  // make the copy in the prologue easy to recognise.
  efs[0] = 40, efs[1] = efs[2] = efs[3] = 0;
  const auto b = EfsBackupPrologue(efs);
  // File header, metadata stream header, block header, EFS value and data stream header. They
  // start at 0, 20, 50, 66 and 106, which are the offsets used below, and end at 148.
  ASSERT_EQ(b.size(), 20u + 30u + 16u + 40u + 42u);
  // File header.
  EXPECT_EQ(Le32(b, 0), 0x100u);
  EXPECT_EQ(Slice(b, 4, 8), Wide("ROBS"));
  EXPECT_EQ(Slice(b, 12, 8), std::vector<uint8_t>(8, 0));
  // Metadata stream header.
  EXPECT_EQ(Le32(b, 20), 30u);
  EXPECT_EQ(Slice(b, 24, 8), Wide("NTFS"));
  EXPECT_EQ(Slice(b, 32, 12), std::vector<uint8_t>(12, 0));
  // Length in bytes of the stream name that follows, here the two bytes at 48. The header's own
  // size includes it: 28 + 2 = 30, and for the data stream 28 + 14 = 42.
  EXPECT_EQ(Le32(b, 44), 2u);
  EXPECT_EQ(Slice(b, 48, 2), (std::vector<uint8_t>{0x10, 0x19}));
  // Metadata block header and metadata.
  EXPECT_EQ(Le32(b, 50), 56u);
  // The size before this mark, 56, covers the 16-byte block header and the 40 bytes of the value.
  EXPECT_EQ(Slice(b, 54, 8), Wide("GURE"));
  EXPECT_EQ(Le32(b, 62), 0u);
  EXPECT_EQ(Slice(b, 66, 40), efs);
  // Data stream header.
  EXPECT_EQ(Le32(b, 106), 42u);
  EXPECT_EQ(Slice(b, 110, 8), Wide("NTFS"));
  EXPECT_EQ(Slice(b, 118, 12), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(Le32(b, 130), 14u);
  EXPECT_EQ(Slice(b, 134, 14), Wide("::$DATA"));
}

// chunkBytes is the stored length of the chunk, index its place in the file in steps of 65536, and
// valid how many of its bytes belong to the file.
struct BlockCase {
  const char* name;
  uint32_t chunkBytes;
  uint64_t index;
  int64_t fileSize;
  uint32_t valid;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class EfsBlockHeaderTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(EfsBlockHeaderTest, HoldsOffsetAndValidBytes) {
  const BlockCase& c = GetParam();
  const auto h = EfsBlockHeader(c.chunkBytes, c.index, c.fileSize);
  ASSERT_EQ(h.size(), 470u);
  // Starting from zeros and comparing whole headers also proves that the bytes not set below stay
  // 0.
  std::vector<uint8_t> expected(470, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) expected[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The block's size counts the header too, so a full chunk gives 65536 + 470 = 66006.
  put32(0, c.chunkBytes + 470);
  const auto gure = Wide("GURE");
  std::copy(gure.begin(), gure.end(), expected.begin() + 4);
  // The chunk's file offset, low half first. Index 70000 gives 4587520000, which needs more than
  // 32 bits: the high half is 1 and the low half 292552704.
  put32(16, static_cast<uint32_t>(c.index * 65536));
  put32(20, static_cast<uint32_t>((c.index * 65536) >> 32));
  // The part of the header behind its first 16 bytes: 470 - 16.
  put32(24, 454);
  put32(28, c.valid);
  put32(32, c.valid);
  const uint8_t mark[8] = {0x00, 0x00, 0x10, 0x10, 0x09, 0x01, 0x01, 0x00};
  std::copy(std::begin(mark), std::end(mark), expected.begin() + 36);
  put32(44, c.chunkBytes);
  EXPECT_EQ(h, expected);
  EXPECT_EQ(Le64(h, 16), c.index * 65536);
}

// The second chunk of a 100000-byte file holds 100000 - 65536 = 34464 file bytes, stored as 34816,
// the next multiple of 512. In the far chunk only 4587520010 - 4587520000 = 10 bytes are valid
// although 65536 are stored.
INSTANTIATE_TEST_SUITE_P(Blocks, EfsBlockHeaderTest,
                         ::testing::Values(BlockCase{"full_first_chunk", 65536, 0, 200000, 65536},
                                           BlockCase{"last_chunk_padded_to_cipher_block", 34816, 1, 100000, 34464},
                                           BlockCase{"small_file", 512, 0, 100, 100},
                                           BlockCase{"chunk_far_out", 65536, 70000, 4587520000ll + 10, 10}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(NtfsEfsBackup, ValueIsSoundWhenItBeginsWithItsSize) {
  EXPECT_TRUE(IsSoundEfsValue(std::vector<uint8_t>{8, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_FALSE(IsSoundEfsValue(std::vector<uint8_t>{9, 0, 0, 0, 1, 2, 3, 4}));
  // Three bytes are too few to hold the 4-byte size at all.
  EXPECT_FALSE(IsSoundEfsValue(std::vector<uint8_t>{3, 0, 0}));
}

// A hand-built MFT record of the item tests: attributes appended one after
// the other.
class ItemRecordBuilder {
 public:
  // Writes the fixed record header. The update sequence takes 3 words from 48 to 54, and the
  // attributes begin at 56, the next multiple of 8, where Resident appends them.
  ItemRecordBuilder() : bytes_(56, 0) {
    const char sig[] = "FILE";
    std::copy(sig, sig + 4, bytes_.begin());
    Put16(4, 48);  // update sequence at 48
    Put16(6, 3);
    Put16(16, 1);   // sequence number
    Put16(20, 56);  // first attribute
    Put16(22, 1);   // in use
  }
  // Appends one attribute whose value lies in the record, and returns the builder so that calls
  // can be chained. Order matters: attributes stand in the record as they were added.
  ItemRecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value, uint16_t flags = 0,
                          const std::u16string& name = u"") {
    // The value starts behind the name, rounded up to a multiple of 8. The name $EFS takes 24 to
    // 32, so its value starts at 32; without a name it starts at 24.
    const size_t nameOffset = 24, valueOffset = (nameOffset + name.size() * 2 + 7) / 8 * 8;
    // Rounded up as well, so the next attribute is aligned: 333 bytes from 24 end at 357 and make
    // a length of 360. The exact value size is stored separately at 16.
    const size_t length = (valueOffset + value.size() + 7) / 8 * 8;
    std::vector<uint8_t> a(length, 0);
    PutAt(a, 0, type, 4);
    PutAt(a, 4, length, 4);
    a[9] = static_cast<uint8_t>(name.size());
    PutAt(a, 10, nameOffset, 2);
    PutAt(a, 12, flags, 2);
    PutAt(a, 16, value.size(), 4);
    PutAt(a, 20, valueOffset, 2);
    for (size_t i = 0; i < name.size(); ++i) PutAt(a, nameOffset + 2 * i, name[i], 2);
    std::copy(value.begin(), value.end(), a.begin() + static_cast<std::ptrdiff_t>(valueOffset));
    bytes_.insert(bytes_.end(), a.begin(), a.end());
    return *this;
  }
  // Works on a copy, so the builder can take more attributes afterwards. Attributes and end mark
  // together must fit into size, as the final resize would cut off the rest.
  std::vector<uint8_t> Build(size_t size = 1024) const {
    std::vector<uint8_t> out = bytes_;
    // The type 0xFFFFFFFF ends the attribute list. It is added before the used size is written, so
    // that size includes it.
    out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    PutAt(out, 24, out.size(), 4);
    PutAt(out, 28, size, 4);
    out.resize(size, 0);
    return out;
  }

  // Writes the low n bytes of v, lowest first. The buffer must already reach to at + n; nothing is
  // grown here.
  static void PutAt(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  void Put16(size_t at, uint16_t v) { PutAt(bytes_, at, v, 2); }
  std::vector<uint8_t> bytes_;
};

// Offset 16 holds a fourth time that the tests don't use; it stays 0.
std::vector<uint8_t> StandardInfoValue(uint64_t created, uint64_t modified, uint64_t accessed, uint32_t attributes) {
  std::vector<uint8_t> v(72, 0);
  ItemRecordBuilder::PutAt(v, 0, created, 8);
  ItemRecordBuilder::PutAt(v, 8, modified, 8);
  ItemRecordBuilder::PutAt(v, 24, accessed, 8);
  ItemRecordBuilder::PutAt(v, 32, attributes, 4);
  return v;
}

// A file-name value as an index entry would carry it. The three times lie a minute apart, so a
// test can tell which field an item took its time from.
TNTFSFileName NameValue(const std::u16string& name, uint32_t flags, int64_t size, uint8_t nameSpace = nsWin32) {
  TNTFSFileName fn;
  fn.ParentReference = 5;
  fn.CreationTime = kJune2020;
  fn.ModificationTime = kJune2020 + 60 * kTicks;
  fn.AccessTime = kJune2020 + 120 * kTicks;
  fn.RealSize = size;
  fn.AllocatedSize = size;
  fn.Flags = flags;
  fn.NameSpace = nameSpace;
  fn.Name = name;
  return fn;
}

// The fields up to efs describe the input, the rest the expected item. withRecord decides whether
// the record built from them is passed on at all.
struct AddCase {
  const char* name;
  std::u16string fileName;
  uint32_t nameFlags;
  bool deleted;
  bool withRecord;
  bool standardInfo;
  uint16_t dataFlags;
  bool efs;
  // Expected.
  bool folder;
  std::u16string shownName;
  uint32_t attributes;
  int64_t size;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddNtfsFileTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddNtfsFileTest, MakesTheItemOfTheValue) {
  const AddCase& c = GetParam();
  ZoneGuard zone("UTC");
  TNTFSDirectory folder;
  folder.Children = std::make_unique<TItemList>();
  ItemRecordBuilder builder;
  // One hour later than creation, while the file-name value says one minute. The item's modified
  // time so tells its source: 13:34:56 from the record, 12:35:56 from the name.
  const uint64_t siModified = kJune2020 + 3600 * kTicks;
  if (c.standardInfo)
    builder.Resident(atStandardInformation, StandardInfoValue(kJune2020, siModified, kJune2020, 0x21));
  // 333 bytes here against 999 in the file-name value: the item's size shows whether the record's
  // data attribute was used.
  builder.Resident(atData, std::vector<uint8_t>(333, 7), c.dataFlags);
  if (c.efs) builder.Resident(atLoggedUtilityStream, std::vector<uint8_t>(16, 1), 0, u"$EFS");
  const std::vector<uint8_t> record = builder.Build();
  EXPECT_TRUE(
      AddNTFSfile(folder, NameValue(c.fileName, c.nameFlags, 999), c.deleted, c.withRecord ? &record : nullptr, 77));
  ASSERT_EQ(folder.ChildCount(), 1u);
  // A borrowed pointer; the item stays with the folder's list.
  TCustomItem* item = folder.Child(0);
  EXPECT_EQ(item->Parent, &folder);
  EXPECT_EQ(item->Name, c.shownName);
  EXPECT_EQ(item->Flags, c.deleted ? static_cast<uint32_t>(ifDeleted) : 0u);
  EXPECT_EQ(item->Condition, icUnknown);
  // The times come from the record only when one is passed and it holds standard information;
  // otherwise those of the file-name value are kept.
  const bool fromInfo = c.withRecord && c.standardInfo;
  EXPECT_EQ(item->ModifiedDate, DosDate(2020, 6, 15));
  EXPECT_EQ(item->ModifiedTime, fromInfo ? DosTime(13, 34, 56) : DosTime(12, 35, 56));
  EXPECT_EQ(item->AccessedTime, fromInfo ? DosTime(12, 34, 56) : DosTime(12, 36, 56));
  EXPECT_EQ(item->CreatedTime, DosTime(12, 34, 56));
  if (c.folder) {
    auto* d = dynamic_cast<TNTFSDirectory*>(item);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->MFTfileRef, 77);
    EXPECT_EQ(d->Attributes, c.attributes);
    // A new folder item has no child list yet, unlike the parent prepared above.
    EXPECT_EQ(d->Children, nullptr);
  } else {
    auto* f = dynamic_cast<TNTFSFile*>(item);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->MFTfileRef, 77);
    EXPECT_EQ(f->Attributes, c.attributes);
    EXPECT_EQ(f->Size, c.size);
  }
}

// Without standard information, exact data flags add an attribute: 0x20 + 0x800 = 0x820 for 0x0001
// and 0x20 + 0x4000 = 0x4020 for 0x4000, while 0x8001 adds nothing. With it, its 0x21 replaces the
// name's flags, and data flag 0x0001 leaves that as it is. A $EFS stream adds 0x4000 to deleted
// files only. A folder keeps the flags of its name even when the record has others, and a name
// without flags becomes 128.
INSTANTIATE_TEST_SUITE_P(Values, AddNtfsFileTest,
                         ::testing::Values(AddCase{"key_only", u"plain.txt", 0x20, false, false, true, 0, false, false,
                                                   u"plain.txt", 0x20, 999},
                                           AddCase{"key_without_flags_is_normal", u"plain.txt", 0, false, false, true,
                                                   0, false, false, u"plain.txt", 128, 999},
                                           AddCase{"record_standard_info", u"plain.txt", 0x20, false, true, true,
                                                   0x0001, false, false, u"plain.txt", 0x21, 333},
                                           AddCase{"record_compressed_data", u"c.txt", 0x20, false, true, false, 0x0001,
                                                   false, false, u"c.txt", 0x820, 333},
                                           AddCase{"record_encrypted_data", u"e.txt", 0x20, false, true, false, 0x4000,
                                                   false, false, u"e.txt", 0x4020, 333},
                                           AddCase{"record_sparse_data_flags_not_exact", u"s.txt", 0x20, false, true,
                                                   false, 0x8001, false, false, u"s.txt", 0x20, 333},
                                           AddCase{"deleted_with_efs", u"d.txt", 0x20, true, true, true, 0, true, false,
                                                   u"d.txt", 0x4021, 333},
                                           AddCase{"live_with_efs_keeps_attributes", u"d.txt", 0x20, false, true, true,
                                                   0, true, false, u"d.txt", 0x21, 333},
                                           AddCase{"deleted_without_record", u"gone.txt", 0x20, true, false, false, 0,
                                                   false, false, u"gone.txt", 0x20, 999},
                                           AddCase{"invalid_characters_cleaned", u"a:b?c", 0x20, false, false, false, 0,
                                                   false, false, u"a_b_c", 0x20, 999},
                                           AddCase{"folder", u"sub", 0x10000010, false, true, true, 0, false, true,
                                                   u"sub", 0x10000010, 0}),
                         [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// Builds an item for the sort tests. ref serves as record number and, times ten, as a file's size,
// so both columns order the files alike.
std::unique_ptr<TCustomItem> MakeItem(bool folder, const std::u16string& name, uint16_t date, uint16_t time,
                                      int64_t ref) {
  std::unique_ptr<TCustomItem> item;
  if (folder) {
    auto d = std::make_unique<TNTFSDirectory>();
    d->MFTfileRef = ref;
    item = std::move(d);
  } else {
    auto f = std::make_unique<TNTFSFile>();
    f->MFTfileRef = ref;
    f->Size = ref * 10;
    item = std::move(f);
  }
  item->Name = name;
  item->ModifiedDate = date;
  item->ModifiedTime = time;
  // Created times in the opposite order: the date columns sort by the
  // modified time.
  item->CreatedDate = static_cast<uint16_t>(0xFFFF - date);
  return item;
}

// order must name all five children, since the test indexes it by child position.
struct SortCase {
  const char* name;
  int column;
  bool ascending;
  std::vector<std::u16string> order;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class NtfsSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(NtfsSortTest, FoldersComeFirstThenTheColumn) {
  TNTFSDirectory folder;
  folder.AddChild(MakeItem(false, u"b.txt", DosDate(2021, 1, 1), 0, 40));
  folder.AddChild(MakeItem(true, u"zdir", DosDate(2019, 1, 1), 0, 30));
  folder.AddChild(MakeItem(false, u"a.txt", DosDate(2022, 1, 1), 0, 20));
  folder.AddChild(MakeItem(true, u"adir", DosDate(2023, 1, 1), 0, 50));
  folder.AddChild(MakeItem(false, u"c.txt", DosDate(2020, 1, 1), 0, 60));
  // The children were added in an order that none of the cases expects, so a sort that does
  // nothing fails.
  folder.Sort(GetParam().ascending, GetParam().column);
  // An empty expected name is a folder whose place among the folders the
  // column leaves open.
  std::vector<std::u16string> names;
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    const bool open = GetParam().order[i].empty();
    if (open) {
      EXPECT_NE(folder.Child(i)->AsDirectory(), nullptr);
    }
    // An open place is entered as empty on both sides, so the comparison below passes it; the
    // check above has already made sure that a folder stands there.
    names.push_back(open ? u"" : folder.Child(i)->Name);
  }
  EXPECT_EQ(names, GetParam().order);
}

// Descending turns the whole list round, so folders come last there. Files sort by size as 200,
// 400, 600 for a, b, c, but by modified year as 2020, 2021, 2022 for c, b, a. Columns 6 and 7
// expect the same order as column 2; sorting by the created dates would give the reverse.
INSTANTIATE_TEST_SUITE_P(
    Columns, NtfsSortTest,
    ::testing::Values(SortCase{"name", 0, true, {u"adir", u"zdir", u"a.txt", u"b.txt", u"c.txt"}},
                      SortCase{"name_descending", 0, false, {u"c.txt", u"b.txt", u"a.txt", u"zdir", u"adir"}},
                      SortCase{"size", 1, true, {u"", u"", u"a.txt", u"b.txt", u"c.txt"}},
                      SortCase{"record_number", 3, true, {u"zdir", u"adir", u"a.txt", u"b.txt", u"c.txt"}},
                      SortCase{"modified", 2, true, {u"zdir", u"adir", u"c.txt", u"b.txt", u"a.txt"}},
                      SortCase{"date_created_by_modified", 7, true, {u"zdir", u"adir", u"c.txt", u"b.txt", u"a.txt"}},
                      SortCase{"accessed_by_modified", 6, true, {u"zdir", u"adir", u"c.txt", u"b.txt", u"a.txt"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(NtfsItemText, RowsShowRecordNumberAccessTimeAndConditionOfDeletedItems) {
  TNTFSFile file;
  file.Name = u"x.bin";
  file.Size = 12345;
  file.MFTfileRef = 4242;
  file.AccessedDate = DosDate(2021, 3, 4);
  file.AccessedTime = DosTime(5, 6, 0);
  testsupport::FakeTreeNode row(nullptr);
  file.UpdateTreeItem(row);
  EXPECT_EQ(row.Cell(0), u"x.bin");
  EXPECT_EQ(row.Cell(1), u"12345");
  EXPECT_EQ(row.Cell(3), u"4242");
  // The condition cell stays empty until the item is flagged as deleted.
  EXPECT_EQ(row.Cell(4), u"");
  EXPECT_EQ(row.Cell(6), u"04.03.2021 05:06");
  EXPECT_EQ(row.Data(), &file);
  // Both are needed for the text: the flag makes the cell show a condition, and the condition
  // gives the word.
  file.Flags = ifDeleted;
  file.Condition = icPoor;
  file.UpdateTreeItem(row);
  EXPECT_EQ(row.Cell(4), u"poor");
  const std::string line = Utf16ToUtf8(file.GetReportLine());
  EXPECT_EQ(line.substr(0, 22), "x.bin                 ");
  // Sizes are rounded up to whole KB: 12345 / 1024 is a little over 12 and is shown as 13.
  EXPECT_NE(line.find("        13 KB"), std::string::npos) << line;
  EXPECT_NE(line.find("           4242  poor"), std::string::npos) << line;
  EXPECT_NE(line.find("04.03.2021 05:06"), std::string::npos) << line;

  TNTFSDirectory folder;
  folder.Name = u"dir";
  folder.MFTfileRef = 99;
  // The same row still holds the file's size and "poor", so a folder has to overwrite these cells
  // with empty text.
  folder.UpdateTreeItem(row);
  EXPECT_EQ(row.Cell(1), u"");
  EXPECT_EQ(row.Cell(3), u"99");
  EXPECT_EQ(row.Cell(4), u"");
}

TEST(NtfsSession, FileFieldsFollowTheBaseRecord) {
  TNTFSFile file;
  file.Name = u"f";
  file.Size = 77;
  file.Attributes = 0x821;
  file.MFTfileRef = 1234567890123;
  file.MFTsec = 555;
  file.RawClus = 66;
  TMemoryStream stream;
  ASSERT_TRUE(file.SaveToStream(stream));
  const auto& bytes = stream.Data();
  // Guards the subtraction below, which would wrap round for a shorter stream.
  ASSERT_GE(bytes.size(), 28u);
  // A file's own fields are the last 28 bytes: attributes in 4, then MFTfileRef, MFTsec and
  // RawClus in 8 each. Counting from the end keeps the test independent of the base record's
  // length.
  const size_t tail = bytes.size() - 28;
  EXPECT_EQ(Le32(bytes, tail), 0x821u);
  EXPECT_EQ(Le64(bytes, tail + 4), 1234567890123u);
  EXPECT_EQ(Le64(bytes, tail + 12), 555u);
  EXPECT_EQ(Le64(bytes, tail + 20), 66u);
  // Saving left the position at the end, so loading has to start again from 0.
  stream.SetPosition(0);
  TNTFSFile loaded;
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  EXPECT_EQ(loaded.Name, u"f");
  EXPECT_EQ(loaded.Size, 77);
  EXPECT_EQ(loaded.Attributes, 0x821u);
  EXPECT_EQ(loaded.MFTfileRef, 1234567890123);
  EXPECT_EQ(loaded.MFTsec, 555);
  EXPECT_EQ(loaded.RawClus, 66);

  // Cuts RawClus, the last field, in half; loading must report this instead of accepting a partial
  // record.
  TMemoryStream cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
  EXPECT_FALSE(TNTFSFile().LoadFromStream(cut));
}

TEST(NtfsSession, FolderFieldsComeBeforeTheBaseRecord) {
  TNTFSDirectory folder;
  folder.Attributes = 0x10000010;
  folder.MFTfileRef = 42;
  folder.MFTsec = 4096;
  TMemoryStream stream;
  folder.SaveToStream(stream);
  const auto& bytes = stream.Data();
  ASSERT_GE(bytes.size(), 20u);
  // For a folder the own fields stand first, so fixed offsets will do: 4 bytes of attributes, then
  // two numbers of 8 bytes, 20 in all. Reading them in a file's order would mix them up with the
  // base record.
  EXPECT_EQ(Le32(bytes, 0), 0x10000010u);
  EXPECT_EQ(Le64(bytes, 4), 42u);
  EXPECT_EQ(Le64(bytes, 12), 4096u);
  stream.SetPosition(0);
  TNTFSDirectory loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Attributes, 0x10000010u);
  EXPECT_EQ(loaded.MFTfileRef, 42);
  EXPECT_EQ(loaded.MFTsec, 4096);
}

TEST(NtfsItems, AssignCopiesTheOwnFieldsFromTheSameKind) {
  TNTFSFile file;
  file.Name = u"n";
  file.Size = 5;
  file.Attributes = 0x4000;
  file.MFTfileRef = 1;
  file.MFTsec = 2;
  file.RawClus = 3;
  // A field of the base item, set to show that Assign copies the shared part along with the NTFS
  // fields. Each value is different, so swapped fields would be noticed.
  file.ModifiedDate = 4;
  TNTFSFile copy;
  copy.Assign(&file);
  EXPECT_EQ(copy.Name, u"n");
  EXPECT_EQ(copy.Size, 5);
  EXPECT_EQ(copy.Attributes, 0x4000u);
  EXPECT_EQ(copy.MFTfileRef, 1);
  EXPECT_EQ(copy.MFTsec, 2);
  EXPECT_EQ(copy.RawClus, 3);
  EXPECT_EQ(copy.ModifiedDate, 4);
  TNTFSDirectory folder;
  folder.MFTfileRef = 9;
  folder.MFTsec = 8;
  folder.Attributes = 7;
  TNTFSDirectory folderCopy;
  folderCopy.Assign(&folder);
  EXPECT_EQ(folderCopy.MFTfileRef, 9);
  EXPECT_EQ(folderCopy.MFTsec, 8);
  EXPECT_EQ(folderCopy.Attributes, 7u);
}

TEST(NtfsItems, FileWithoutDriveOpensNoStreamData) {
  TNTFSFile file;
  file.Size = 10;
  auto stream = file.CreateStream(true);
  // Without a drive the caller still gets a stream object, but an empty one: reading gives 0 bytes
  // and its end is at 0, although Size says 10.
  ASSERT_NE(stream, nullptr);
  uint8_t buffer[16];
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(stream->Seek(0, SeekOrigin::End), 0);
  // The target folder does not exist either; saving has to report failure.
  EXPECT_FALSE(file.SaveTo("/nonexistent/"));
}

}  // namespace
