// MFT records on hand-made bytes: the update-sequence fix-up, the attribute
// walk over damaged headers, attribute lookup by name, attribute lists and
// file-name values with their name spaces.
#include "engine/ntfs/ntfslayout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ntfsrecordbuilder.h"

using namespace ntfstest;

namespace {


// True when the bytes behind the update-sequence array are as built.
bool SameAfterArray(const std::vector<uint8_t>& disk, const std::vector<uint8_t>& built) {
  // The array and the header words lie ahead of the first attribute and may differ between the two
  // buffers, so the comparison starts behind them. Sizes are compared first, since std::equal
  // takes its length from disk alone and would otherwise read past a shorter built.
  const size_t from = RecordBuilder::kFirstAttribute;
  return disk.size() == built.size() && std::equal(disk.begin() + from, disk.end(), built.begin() + from);
}

TEST(NtfsFixupTest, RestoresStrideEnds) {
  RecordBuilder r;
  const size_t data = r.Resident(atData, std::vector<uint8_t>(700, 0x5A));
  // Resident returns where the attribute's header begins. It has to lie ahead of byte 510 so that
  // the 700 value bytes run across the first stride end, the word that protection replaces.
  ASSERT_LT(data, 510u);
  std::vector<uint8_t> disk = r.Protected();
  // As built, this word is 0x5A5A from the value. Finding the sequence number here proves there is
  // something to restore; without this check the test could pass on a record that was never
  // protected.
  EXPECT_EQ(GetLE16(disk.data() + 510), 0x0A0B);
  EXPECT_TRUE(ApplyFixup(disk.data(), disk.size()));
  EXPECT_TRUE(SameAfterArray(disk, r.Bytes()));
}

TEST(NtfsFixupTest, TornRecordIsUsedAsItIs) {
  RecordBuilder r;
  r.Resident(atData, std::vector<uint8_t>(700, 0x5A));
  std::vector<uint8_t> disk = r.Protected();
  Put16(disk, 1022, 0x7777);  // the second stride was written by another update
  EXPECT_TRUE(ApplyFixup(disk.data(), disk.size()));
  // Both stride ends come back from the array, including the one at 1022 whose word no longer
  // equals the sequence number. A mismatch neither fails the call nor leaves that stride out.
  EXPECT_EQ(GetLE16(disk.data() + 510), 0x5A5A);
  EXPECT_EQ(GetLE16(disk.data() + 1022), GetLE16(r.Bytes().data() + 1022));
}

TEST(NtfsFixupTest, BadArraysLeaveTheBufferUnchanged) {
  struct Case {
    const char* what;
    uint16_t offset;
    uint16_t count;
  };
  // Three words at 1020 would end at 1026, past the 1024 bytes. 0xFFFF plus 6 bytes is 65541,
  // which cut to 16 bits becomes 5 and would look valid, so the sum must be formed in a wider
  // type. A count of 1 covers the sequence number alone and leaves no stride to fix.
  const Case cases[] = {
      {"array past the end", 1020, 3},
      {"offset wraps", 0xFFFF, 3},
      {"count 1", 48, 1},
      {"count 0", 48, 0},
  };
  RecordBuilder r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> disk = r.Protected();
    // The header holds the array's offset at byte 4 and its count of words at byte 6.
    Put16(disk, 4, c.offset);
    Put16(disk, 6, c.count);
    const std::vector<uint8_t> before = disk;
    EXPECT_FALSE(ApplyFixup(disk.data(), disk.size()));
    EXPECT_EQ(disk, before);
  }
  // Six bytes carry the signature but end before the count at byte 6, so the size has to be
  // checked before either field is read.
  uint8_t tiny[6] = {'F', 'I', 'L', 'E', 0, 0};
  EXPECT_FALSE(ApplyFixup(tiny, sizeof tiny));
  EXPECT_FALSE(ApplyFixup(nullptr, 1024));
}

TEST(NtfsFixupTest, CountIsLimitedToTheBuffer) {
  // A count of 40 words on a 1024-byte buffer: only the two strides the
  // buffer holds are fixed, from the first words of the array.
  RecordBuilder r;
  std::vector<uint8_t> disk = r.Protected();
  // Forty words stand for the sequence number and 39 strides, or 19968 bytes. An oversized count
  // is cut down, not refused, unlike the counts 0 and 1.
  Put16(disk, 6, 40);
  EXPECT_TRUE(ApplyFixup(disk.data(), disk.size()));
  EXPECT_TRUE(SameAfterArray(disk, r.Bytes()));
}

TEST(NtfsAttrWalkTest, ReadsResidentAndNonResidentHeaders) {
  RecordBuilder r;
  r.Resident(atStandardInformation, std::vector<uint8_t>(48, 1));
  r.Resident(atFileName, FileNameValue(u"a.txt", nsWin32));
  const uint8_t runs[] = {0x21, 0x10, 0x00, 0x01, 0x00};
  r.NonResident(atData, {runs, runs + sizeof runs}, 0, 15, 60000, u"s", kAttrCompressed);
  const std::vector<uint8_t>& b = r.Bytes();

  TNTFSAttrWalker walker(View(b));
  auto si = walker.Next();
  ASSERT_TRUE(si);
  EXPECT_EQ(si->Type, atStandardInformation);
  EXPECT_EQ(si->Value(View(b)).size(), 48u);
  auto fn = walker.Next();
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->Type, atFileName);
  auto data = walker.Next();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->NonResident);
  EXPECT_EQ(data->Name, u"s");
  EXPECT_EQ(data->Flags, kAttrCompressed);
  EXPECT_EQ(data->LastVcn, 15);
  EXPECT_EQ(data->DataSize(), 60000);
  // The allocated size follows from the VCN range, 0 to 15 inclusive, which makes 16 clusters,
  // while the data size of 60000 is a field of its own.
  EXPECT_EQ(data->AllocSize(), 16 * 4096);
  // A non-resident attribute has no value inside the record; callers get an empty view here and
  // must go through the run list.
  EXPECT_TRUE(data->Value(View(b)).empty());
  auto runList = data->RunList(View(b));
  // The view reaches to the end of the attribute, padding included, so it may be longer than the
  // runs put in. A reader has to stop at the terminating zero byte, not at the view's size.
  ASSERT_GE(runList.size(), sizeof runs);
  EXPECT_EQ(runList[0], 0x21);
  EXPECT_EQ(runList.data() + runList.size(), b.data() + data->Offset + data->Length);
  EXPECT_FALSE(walker.Next());
  // A finished walker stays finished, so asking again is allowed.
  EXPECT_FALSE(walker.Next());
}

// A field written over a hand-made structure.
struct Patch {
  // Offset from the start of the patched structure, not from the start of the buffer; ApplyPatch
  // adds the two.
  size_t field;
  uint64_t value;
  int width;
};

// Width is in bytes and selects the write; a width other than 1, 2, 4 or 8 changes nothing.
void ApplyPatch(std::vector<uint8_t>& b, size_t at, const Patch& p) {
  if (p.width == 1) b[at + p.field] = static_cast<uint8_t>(p.value);
  if (p.width == 2) Put16(b, at + p.field, static_cast<uint16_t>(p.value));
  if (p.width == 4) Put32(b, at + p.field, static_cast<uint32_t>(p.value));
  if (p.width == 8) Put64(b, at + p.field, p.value);
}

TEST(NtfsAttrWalkTest, DamagedHeaders) {
  // Each case damages the second of three attributes; found lists the types
  // the walk still hands on.
  struct Case {
    const char* what;
    std::vector<Patch> patches;
    std::vector<uint32_t> found;
  };
  const std::vector<uint32_t> all = {atStandardInformation, atFileName, atData};
  const std::vector<uint32_t> first = {atStandardInformation};
  const std::vector<uint32_t> skipped = {atStandardInformation, atData};
  // The next header is found through the length, so a bad length or the end type stops the walk. A
  // bad name or value leaves the length usable, and only that attribute is dropped. The limits are
  // 24 bytes for a resident header and 64 for a non-resident one, which is why 56 fails once byte
  // 8 marks the attribute non-resident. 0xFFFFFFF8 added in 32 bits would step back by 8.
  const Case cases[] = {
      {"sound", {}, all},
      {"length 0 ends", {{4, 0, 4}}, first},
      {"end type ends", {{0, 0xFFFFFFFF, 4}}, first},
      {"length below a resident header", {{4, 16, 4}}, first},
      {"length below a non-resident header", {{8, 1, 1}, {4, 56, 4}}, first},
      {"length past the record", {{4, 4096, 4}}, first},
      {"length wraps", {{4, 0xFFFFFFF8, 4}}, first},
      {"name outside the attribute", {{10, 0x3F0, 2}}, skipped},
      {"value outside the attribute", {{16, 0x1000, 4}}, skipped},
      {"value offset outside", {{20, 0xFFF0, 2}}, skipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder r;
    r.Resident(atStandardInformation, std::vector<uint8_t>(48, 1));
    // The name "nm" gives the patched name offset in field 10 something to place: 0x3F0 is 1008,
    // far outside this attribute.
    const size_t second = r.Resident(atFileName, FileNameValue(u"name", nsWin32), u"nm");
    r.Resident(atData, std::vector<uint8_t>(10, 2));
    for (const Patch& p : c.patches) ApplyPatch(r.Bytes(), second, p);
    std::vector<uint32_t> types;
    TNTFSAttrWalker walker(View(r.Bytes()));
    while (auto a = walker.Next()) types.push_back(a->Type);
    EXPECT_EQ(types, c.found);
  }
}

TEST(NtfsAttrWalkTest, NonResidentFieldsOutOfRangeArePassedOver) {
  const uint8_t runs[] = {0x11, 0x01, 0x05};
  struct Case {
    const char* what;
    Patch patch;
  };
  // All bits set reads as -1 in the signed 64-bit fields. A run list at 40 would overlap the
  // 64-byte header, and 0x400 lies beyond the attribute.
  const Case cases[] = {
      {"run list before the header's end", {32, 40, 2}}, {"run list past the attribute", {32, 0x400, 2}},
      {"negative first VCN", {16, ~uint64_t{0}, 8}},     {"last VCN before first", {24, static_cast<uint64_t>(-5), 8}},
      {"negative real size", {48, ~uint64_t{0}, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder r;
    const size_t at = r.NonResident(atData, {runs, runs + sizeof runs}, 0, 0, 100);
    // A sound attribute behind the damaged one tells skipping from stopping: the first Next() must
    // return this bitmap.
    r.Resident(atBitmap, {1});
    ApplyPatch(r.Bytes(), at, c.patch);
    TNTFSAttrWalker walker(View(r.Bytes()));
    auto a = walker.Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Type, atBitmap);
  }
}

TEST(NtfsAttrWalkTest, FirstAttributeOffsetOutsideTheRecord) {
  RecordBuilder r;
  r.Resident(atData, {1, 2, 3});
  // Byte 20 holds the first attribute's offset. At 1020 only four bytes are left, too few for a
  // header; the ten-byte stub below does not even reach that field.
  Put16(r.Bytes(), 20, 1020);
  TNTFSAttrWalker walker(View(r.Bytes()));
  EXPECT_FALSE(walker.Next());
  const std::vector<uint8_t> stub(10, 0);
  TNTFSAttrWalker none(View(stub));
  EXPECT_FALSE(none.Next());
}

TEST(NtfsAttrWalkTest, SelfLoopingLengthCannotHang) {
  // Headers of 24 bytes all the way: the walk ends at the record's end.
  std::vector<uint8_t> b(1024, 0);
  Put16(b, 20, 24);
  // Headers start at 24, 48 and so on up to 984, which makes 41. The 16 bytes left from 1008
  // cannot hold another. The other fields stay zero, and a value of length 0 at offset 0 is
  // accepted.
  for (size_t at = 24; at + 24 <= b.size(); at += 24) {
    Put32(b, at, atData);
    Put32(b, at + 4, 24);
  }
  TNTFSAttrWalker walker(View(b));
  int n = 0;
  while (walker.Next()) ++n;
  EXPECT_EQ(n, 41);
}

TEST(NtfsFindAttributeTest, NamesOccurrencesAndCase) {
  RecordBuilder r;
  r.Resident(atData, {1});
  r.Resident(atData, {2}, u"$Bad");
  r.Resident(atData, {3}, u"$Bad");
  r.Resident(atData, {4}, u"$BadX");
  r.Resident(atData, {5});
  const std::vector<uint8_t>& b = r.Bytes();
  // Each attribute's single value byte identifies it, and 0 stands for not found.
  auto valueOf = [&](const std::optional<TNTFSAttr>& a) { return a ? a->Value(View(b))[0] : 0; };
  EXPECT_EQ(valueOf(FindAttributeSimple(View(b), atData, 0)), 1);
  // The index counts only attributes that match in both type and name. Without a name just the
  // unnamed ones count, so index 1 skips the three named attributes and gives 5.
  EXPECT_EQ(valueOf(FindAttributeSimple(View(b), atData, 1)), 5);
  EXPECT_FALSE(FindAttributeSimple(View(b), atData, 2));
  EXPECT_EQ(valueOf(FindAttributeSimple(View(b), atData, 0, u"$BAD")), 2);
  EXPECT_EQ(valueOf(FindAttributeSimple(View(b), atData, 1, u"$bad")), 3);
  EXPECT_EQ(valueOf(FindAttributeSimple(View(b), atData, 0, u"$BADX")), 4);
  // Names must match in full length; a prefix is not enough.
  EXPECT_FALSE(FindAttributeSimple(View(b), atData, 0, u"$BA"));
  EXPECT_FALSE(FindAttributeSimple(View(b), atData, -1));
  EXPECT_FALSE(FindAttributeSimple(View(b), atFileName, 0));
}

TEST(NtfsFindAttributeTest, CaseFoldsAsciiLettersOnly) {
  RecordBuilder r;
  r.Resident(atData, {1}, u"\u00e9");
  const std::vector<uint8_t>& b = r.Bytes();
  EXPECT_TRUE(FindAttributeSimple(View(b), atData, 0, u"\u00e9"));
  EXPECT_FALSE(FindAttributeSimple(View(b), atData, 0, u"\u00c9"));
}

std::vector<uint8_t> ListEntry(uint32_t type, const std::u16string& name, int64_t firstVcn, uint64_t reference) {
  // A 26-byte head precedes the name, and the entry is padded to 8 bytes: "$Bad" needs 26 + 8 = 34
  // and takes 40, an unnamed entry takes 32.
  std::vector<uint8_t> e(Align8(26 + 2 * name.size()), 0);
  Put32(e, 0, type);
  Put16(e, 4, static_cast<uint16_t>(e.size()));
  e[6] = static_cast<uint8_t>(name.size());
  e[7] = 26;
  Put64(e, 8, static_cast<uint64_t>(firstVcn));
  Put64(e, 16, reference);
  PutName(e, 26, name);
  return e;
}

TEST(NtfsAttributeListTest, EntriesInOrder) {
  std::vector<uint8_t> list;
  for (const auto& e : {ListEntry(atStandardInformation, u"", 0, 0x0001000000000010ull),
                        ListEntry(atData, u"", 0, 0x0002000000000011ull),
                        ListEntry(atData, u"", 300, 0x0002000000000012ull), ListEntry(atData, u"$Bad", 0, 0x13)})
    list.insert(list.end(), e.begin(), e.end());
  const auto entries = ParseAttributeList(View(list));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Type, atStandardInformation);
  EXPECT_EQ(entries[2].FirstVcn, 300);
  // The low 48 bits of a reference are the record number and the top 16 the sequence number, so
  // 0x0002000000000012 splits into 0x12 and 2.
  EXPECT_EQ(MFTRecordNumber(entries[2].Reference), 0x12u);
  EXPECT_EQ(MFTSequenceNumber(entries[2].Reference), 2);
  EXPECT_EQ(entries[3].Name, u"$Bad");
}

TEST(NtfsAttributeListTest, BrokenEntryEndsTheList) {
  struct Case {
    const char* what;
    Patch patch;
  };
  const Case cases[] = {
      {"length 0", {4, 0, 2}},
      {"length below the entry header", {4, 8, 2}},
      {"length past the value", {4, 0x400, 2}},
      {"name past the entry", {7, 0xF0, 1}},
      {"end type", {0, 0xFFFFFFFF, 4}},
      {"negative first VCN", {8, ~uint64_t{0}, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> list = ListEntry(atStandardInformation, u"", 0, 0x10);
    const size_t second = list.size();
    // The third entry is sound in each case, yet it must not appear: parsing ends at the broken
    // entry and keeps what came before.
    for (const auto& e : {ListEntry(atData, u"ab", 0, 0x11), ListEntry(atData, u"", 0, 0x12)})
      list.insert(list.end(), e.begin(), e.end());
    ApplyPatch(list, second, c.patch);
    const auto entries = ParseAttributeList(View(list));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Type, atStandardInformation);
  }
  const std::vector<uint8_t> shortList(20, 0x10);
  EXPECT_TRUE(ParseAttributeList(View(shortList)).empty());
}

TEST(NtfsFileNameTest, ParsesAndRejectsShortValues) {
  const auto v = FileNameValue(u"report.doc", nsWin32AndDOS, 0x0003000000000025ull, kFileNameIsFolder | 0x20, 5000);
  auto fn = ParseFileName(View(v));
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->Name, u"report.doc");
  EXPECT_EQ(fn->NameSpace, nsWin32AndDOS);
  EXPECT_EQ(MFTRecordNumber(fn->ParentReference), 0x25u);
  EXPECT_EQ(fn->RealSize, 5000);
  EXPECT_EQ(fn->AllocatedSize, 8192);
  EXPECT_EQ(fn->ModificationTime, 0x01D0000000000002ull);
  EXPECT_EQ(fn->AccessTime, 0x01D0000000000004ull);
  EXPECT_TRUE(fn->IsFolder());
  // One byte less cuts into the last character of the name, and 65 bytes fall one short of the
  // fixed part ahead of it. An empty name, by contrast, is valid.
  EXPECT_FALSE(ParseFileName(View(v).first(v.size() - 1)));
  EXPECT_FALSE(ParseFileName(View(v).first(65)));
  auto empty = FileNameValue(u"", nsPOSIX);
  EXPECT_TRUE(ParseFileName(View(empty)));
}

TEST(NtfsFileNameTest, NameSpacePreference) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, uint8_t>> names;
    std::u16string listed;  // empty: none
  };
  // Win32 ranks above POSIX and POSIX above DOS, whatever their order in the record; of two POSIX
  // names the first wins. A DOS name is used when there is no other.
  const Case cases[] = {
      {"Win32 over DOS", {{u"LONGNA~1.TXT", nsDOS}, {u"long name.txt", nsWin32}}, u"long name.txt"},
      {"Win32 and DOS", {{u"a.txt", nsWin32AndDOS}}, u"a.txt"},
      {"POSIX over DOS", {{u"A~1", nsDOS}, {u"a:b", nsPOSIX}}, u"a:b"},
      {"Win32 over POSIX", {{u"p", nsPOSIX}, {u"w", nsWin32}}, u"w"},
      {"first POSIX", {{u"p1", nsPOSIX}, {u"p2", nsPOSIX}}, u"p1"},
      {"DOS only", {{u"D", nsDOS}}, u"D"},
      {"none", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder r;
    r.Resident(atStandardInformation, std::vector<uint8_t>(72, 0));
    for (const auto& [name, space] : c.names) r.Resident(atFileName, FileNameValue(name, space));
    auto fn = FindFileNameAttribute(View(r.Bytes()));
    EXPECT_EQ(fn ? fn->Name : u"", c.listed);
  }
}

TEST(NtfsFileNameTest, ByNameSpaceSkipsBrokenValues) {
  RecordBuilder r;
  auto shortValue = FileNameValue(u"broken", nsWin32);
  // Sixty bytes are less than the fixed part, so this Win32 value cannot be parsed and the search
  // has to go on to the later one.
  shortValue.resize(60);
  r.Resident(atFileName, shortValue);
  r.Resident(atFileName, FileNameValue(u"D", nsDOS));
  r.Resident(atFileName, FileNameValue(u"good", nsWin32));
  const std::vector<uint8_t>& b = r.Bytes();
  auto win32 = FindAttributeFileNameByType(View(b), nsWin32);
  ASSERT_TRUE(win32);
  EXPECT_EQ(win32->Name, u"good");
  EXPECT_EQ(FindAttributeFileNameByType(View(b), nsDOS)->Name, u"D");
  EXPECT_FALSE(FindAttributeFileNameByType(View(b), nsPOSIX));
}

TEST(NtfsRecordTest, HeaderAndStandardInformation) {
  RecordBuilder r;
  std::vector<uint8_t> si(72, 0);
  Put64(si, 0, 11);
  Put64(si, 8, 22);
  // The access time is the fourth 8-byte time, at 24; the one at 16 stays zero, so reading the
  // wrong slot would show.
  Put64(si, 24, 44);
  Put32(si, 32, 0x821);
  r.Resident(atStandardInformation, si);
  Put64(r.Bytes(), 32, 0x0005000000000021ull);
  const std::vector<uint8_t>& b = r.Bytes();
  EXPECT_TRUE(IsFileRecord(View(b)));
  EXPECT_FALSE(IsFileRecord(View(b).first(3)));
  auto h = ParseRecordHeader(View(b));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->SequenceNumber, 1);
  EXPECT_EQ(h->Flags, 1);
  EXPECT_EQ(MFTRecordNumber(h->BaseReference), 0x21u);
  // The header takes 48 bytes, so 47 must be refused.
  EXPECT_FALSE(ParseRecordHeader(View(b).first(47)));
  auto attr = FindAttributeSimple(View(b), atStandardInformation, 0);
  ASSERT_TRUE(attr);
  auto info = ParseStandardInfo(attr->Value(View(b)));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->CreationTime, 11u);
  EXPECT_EQ(info->ModificationTime, 22u);
  EXPECT_EQ(info->AccessTime, 44u);
  EXPECT_EQ(info->Attributes, 0x821u);
  // The attributes field ends at 32 + 4 = 36, the least length accepted.
  EXPECT_FALSE(ParseStandardInfo(View(si).first(35)));
}

}  // namespace
