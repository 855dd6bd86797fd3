// Volume descriptors, directory records, names and dates of ISO 9660 and
// Joliet.
#include "engine/cdfs/isorecord.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "core/textconv.h"
#include "tests/engine/cdfs/cdfixture.h"
#include "tests/support/casename.h"

namespace {

using cdtest::Bytes;
using cdtest::DirRecord;
using cdtest::Id;
using cdtest::WideId;

// One identifier as stored on the disc and the name expected from it. With unicode set, id holds
// UTF-16 with the high byte first: 0x4E, 0x2D is U+4E2D.
struct NameCase {
  const char* label;
  Bytes id;
  bool unicode;
  std::u16string want;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class IsoNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(IsoNames, Decode) {
  const NameCase& c = GetParam();
  EXPECT_EQ(IsoIdentifierName(c.id.data(), c.id.size(), c.unicode), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsoNames,
    ::testing::Values(NameCase{"joliet version suffix", WideId(u"AB;1"), true, u"AB"},
                      NameCase{"joliet cjk", Bytes{0x4E, 0x2D}, true, u"\u4E2D"},
                      NameCase{"ten letters and version", Id("ABCDEFGHIJ;1"), false, u"ABCDEFGHIJ"},
                      NameCase{"trailing semicolon kept", Id("ABC;"), false, u"ABC;"},
                      NameCase{"leading semicolon gives no name", Id(";ABC"), false, u"_"},
                      NameCase{"utf8 bytes", Id("\xC3\x9C" "ber"), false, u"\u00DCber"},
                      NameCase{"latin1 bytes", Bytes{'A', 0xE9}, false, u"A\u00E9"},
                      NameCase{"slash replaced", Id("A/B"), false, u"A_B"},
                      NameCase{"dot dot replaced", WideId(u".."), true, u"__"},
                      NameCase{"odd unicode length", Bytes{0, 'A', 0}, true, u"A"},
                      NameCase{"long joliet name unchanged", WideId(u"file0001.text"), true, u"file0001.text"},
                      NameCase{"long joliet name cleaned and cut", WideId(u"a:b\u00e9cd*e;1;2"), true,
                               u"a_b\u00e9cd_e"},
                      NameCase{"long joliet trailing semicolon kept", WideId(u"abcdefgh;"), true, u"abcdefgh;"}),
    testsupport::PrintedCaseName());

struct RecordCase {
  const char* label;
  Bytes record;
  size_t available;  // 0: the whole record
  bool valid;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.label; }

// Takes its bytes by value, so the shared kGood stays intact for the other cases.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

class IsoRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(IsoRecords, Validity) {
  const RecordCase& c = GetParam();
  TIsoDirRecord record;
  EXPECT_EQ(ReadDirectoryRecord(c.record.data(), c.available ? c.available : c.record.size(), record), c.valid);
}

const Bytes kGood = DirRecord(Id("FILE.TXT;1"), 30, 1000);

INSTANTIATE_TEST_SUITE_P(
    Cases, IsoRecords,
    ::testing::Values(RecordCase{"good", kGood, 0, true},
                      RecordCase{"month 13", DirRecord(Id("A"), 1, 1, 0, {121, 13, 1, 0, 0, 0, 0}), 0, false},
                      RecordCase{"day 32", DirRecord(Id("A"), 1, 1, 0, {121, 1, 32, 0, 0, 0, 0}), 0, false},
                      RecordCase{"hour 24", DirRecord(Id("A"), 1, 1, 0, {121, 1, 1, 24, 0, 0, 0}), 0, false},
                      // A date not recorded, and the offsets of real zones
                      // beyond the standard's range, leave a record.
                      RecordCase{"day 0", DirRecord(Id("A"), 1, 1, 0, {121, 1, 0, 0, 0, 0, 0}), 0, true},
                      RecordCase{"date of zeros", DirRecord(Id("A"), 1, 1, 0, {0, 0, 0, 0, 0, 0, 0}), 0, true},
                      RecordCase{"gmt offset 53", DirRecord(Id("A"), 1, 1, 0, {121, 1, 1, 0, 0, 0, 53}), 0, true},
                      RecordCase{"gmt offset 56", DirRecord(Id("A"), 1, 1, 0, {121, 1, 1, 0, 0, 0, 56}), 0, true},
                      RecordCase{"gmt offset -48", DirRecord(Id("A"), 1, 1, 0, {121, 1, 1, 0, 0, 0, -48}), 0, true},
                      RecordCase{"extent copies differ", WithByte(kGood, 9, 0x77), 0, false},
                      RecordCase{"length copies differ", WithByte(kGood, 17, 0x77), 0, false},
                      RecordCase{"sequence copies differ", WithByte(kGood, 30, 0x77), 0, false},
                      RecordCase{"zero length", WithByte(kGood, 0, 0), 0, false},
                      RecordCase{"reaches past the data", kGood, 40, false},
                      RecordCase{"name longer than record", WithByte(kGood, 32, 200), 0, false},
                      RecordCase{"no name", WithByte(kGood, 32, 0), 0, false}),
    testsupport::PrintedCaseName());

TEST(IsoRecord, FieldsAndDotEntries) {
  TIsoDirRecord record;
  // Two flags are set together to show that each is tested as a bit of its own, not by comparing
  // the whole flags byte.
  const Bytes r = DirRecord(Id("DIR"), 77, 4096, iffDirectory | iffMultiExtent);
  ASSERT_TRUE(ReadDirectoryRecord(r.data(), r.size(), record));
  EXPECT_EQ(record.Extent, 77u);
  EXPECT_EQ(record.DataLength, 4096u);
  EXPECT_TRUE(record.IsDirectory());
  EXPECT_TRUE(record.IsMultiExtent());
  EXPECT_FALSE(IsDotRecord(record));
  // A folder's entries for itself and its parent have a one-byte identifier, 0 or 1, instead of a
  // name.
  for (uint8_t dot : {0, 1}) {
    const Bytes d = DirRecord({dot}, 1, 2048, iffDirectory);
    ASSERT_TRUE(ReadDirectoryRecord(d.data(), d.size(), record));
    EXPECT_TRUE(IsDotRecord(record));
  }
}

TEST(IsoDescriptor, TypesAndJolietEscape) {
  Bytes pvd = cdtest::Descriptor(vdPrimary, 20, 2048);
  EXPECT_TRUE(IsVolumeDescriptor(pvd.data(), pvd.size()));
  // The type byte and CD001 take six bytes, so five cannot hold the identifier.
  EXPECT_FALSE(IsVolumeDescriptor(pvd.data(), 5));
  uint32_t extent = 0, length = 0;
  ASSERT_TRUE(DescriptorRoot(pvd.data(), pvd.size(), extent, length));
  EXPECT_EQ(extent, 20u);
  EXPECT_EQ(length, 2048u);
  EXPECT_FALSE(IsJolietDescriptor(pvd.data(), pvd.size()));
  // A supplementary descriptor is Joliet only with its escape sequence.
  Bytes svd = cdtest::Descriptor(vdSupplementary, 21, 2048, false);
  EXPECT_FALSE(IsJolietDescriptor(svd.data(), svd.size()));
  for (char level : {'@', 'C', 'E'}) {
    // The escape sequence sits at offset 88: "%/@", "%/C" and "%/E" stand for the three Joliet
    // levels.
    svd[88] = '%', svd[89] = '/', svd[90] = static_cast<uint8_t>(level);
    EXPECT_TRUE(IsJolietDescriptor(svd.data(), svd.size())) << level;
  }
  EXPECT_STREQ(VolumeFolderName(0), "ISO9660-Boot");
  EXPECT_STREQ(VolumeFolderName(3), "ISO9660-Volume Partition");
  // A type without a folder name gives an empty string, not a null pointer; EXPECT_STREQ tells the
  // two apart.
  EXPECT_STREQ(VolumeFolderName(4), "");
}

TEST(IsoDate, ToDosWords) {
  uint16_t date = 0, time = 0;
  const uint8_t d2021[7] = {121, 3, 4, 5, 6, 7, 4};
  IsoDateToDos(d2021, date, time);
  EXPECT_EQ(date, ((2021 - 1980) << 9) | (3 << 5) | 4);
  // DOS time counts in steps of two seconds, so 7 seconds are stored as 3 and the odd second is
  // lost.
  EXPECT_EQ(time, (5 << 11) | (6 << 5) | 3);
  // Years DOS cannot hold stay unknown instead of wrapping.
  const uint8_t d1970[7] = {70, 1, 1, 0, 0, 0, 0};
  // date and time still hold the 2021 values here, so the zeros below prove that both are
  // overwritten.
  IsoDateToDos(d1970, date, time);
  EXPECT_EQ(date, 0);
  EXPECT_EQ(time, 0);
}

TEST(IsoDate, TimesToTheSecondInAnyYear) {
  const uint8_t odd[7] = {123, 5, 6, 22, 15, 1, 56};
  EXPECT_EQ(IsoRecordTime(odd), ItemTimeOfCivil({2023, 5, 6, 22, 15, 1, 0})) << "the offset is not applied";
  const uint8_t d1970[7] = {70, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(IsoRecordTime(d1970), ItemTimeOfCivil({1970, 1, 1, 0, 0, 0, 0}));
  // Three dates that name no day: all zeros, 30 February and month 0. The time is then 0, which
  // means unknown.
  for (const auto& none : {std::array<uint8_t, 7>{0, 0, 0, 0, 0, 0, 0}, std::array<uint8_t, 7>{121, 2, 30, 0, 0, 0, 0},
                           std::array<uint8_t, 7>{121, 0, 1, 0, 0, 0, 0}}) {
    EXPECT_EQ(IsoRecordTime(none.data()), 0);
    // Starting from 1 shows that the 0 checked below was really written.
    uint16_t date = 1, time = 1;
    IsoDateToDos(none.data(), date, time);
    EXPECT_EQ(date, 0);
  }
}

// The version goes first and then one separator dot: "A.B.;1" becomes "A.B." and then "A.B".
// Lengths are in bytes, so the 11 characters of "Makefile.;1" count 22 in the wide form.
TEST(IsoIdentifier, NamesWithoutExtensionLoseTheSeparatorDot) {
  EXPECT_EQ(IsoIdentifierName(Id("MAKEFILE.;1").data(), 11, false), u"MAKEFILE");
  EXPECT_EQ(IsoIdentifierName(Id("_HIDDEN_.").data(), 9, false), u"_HIDDEN_");
  EXPECT_EQ(IsoIdentifierName(WideId(u"Makefile.;1").data(), 22, true), u"Makefile");
  EXPECT_EQ(IsoIdentifierName(Id("A.B.;1").data(), 6, false), u"A.B");
  EXPECT_EQ(IsoIdentifierName(Id("FILE.TXT;1").data(), 10, false), u"FILE.TXT");
  // A trailing ";" is kept, and so is a dot before it.
  EXPECT_EQ(IsoIdentifierName(Id("ABC.;").data(), 5, false), u"ABC.;");
}

// In big-endian UTF-16 plain letters have a zero high byte, which "ABCD" lacks. An odd length
// cannot be whole two-byte units and is refused even with zeros in place.
TEST(IsoIdentifier, UnicodeDetection) {
  EXPECT_TRUE(LooksLikeUnicodeIdentifier(WideId(u"AB").data(), 4));
  EXPECT_FALSE(LooksLikeUnicodeIdentifier(Id("ABCD").data(), 4));
  EXPECT_FALSE(LooksLikeUnicodeIdentifier(Bytes{0, 'A', 0}.data(), 3));
}

}  // namespace
