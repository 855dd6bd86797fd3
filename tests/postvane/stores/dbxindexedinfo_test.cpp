/*
 * Reads single records of a DBX store, in which each entry holds an id and either a small value of
 * its own or an offset into the data area behind the entries. Each test adds a record to an Image,
 * in some tests overwrites bytes of it, then calls Finish and reads the result through a
 * MemoryByteSource. Damage to the record's frame or ids must throw from the constructor, while bad
 * data offsets are accepted and give values cut to the body.
 */
#include "postvane/stores/dbxindexedinfo.h"

#include <gtest/gtest.h>

#include <functional>

#include "postvane/stores/dbxexception.h"
#include "tests/postvane/support/dbxbuilder.h"

namespace {

using dbxtest::Image;

// Tells an absent id, for which the pointer is null, from a value that is present but empty. The
// whole length is taken, zero bytes included.
std::string ValueText(const DbxIndexedInfo& info, uint32_t id) {
  size_t length = 0;
  const uint8_t* p = info.GetValue(id, length);
  return p ? std::string(reinterpret_cast<const char*>(p), length) : "<absent>";
}

std::string ThrowText(const std::function<void()>& f) {
  try {
    f();
  } catch (const DbxException& e) {
    return e.GetText();
  }
  return "";
}

TEST(DbxIndexedInfoTest, ReadsDirectAndDataAreaValues) {
  Image image;
  // The ids are deliberately out of order. The data area gets 8 bytes for "Subject" with its zero,
  // 4 for the integer and 5 for "Name" with its zero; these 17 bytes are padded to 20, so the last
  // value is 8 bytes long.
  const uint32_t offset = image.AddRecord({dbxtest::Direct(0, 0xFFFFFF), dbxtest::Text(8, "Subject"),
                                           dbxtest::Direct(4, 0x123456), dbxtest::Integer(9, 0xA1B2C3D4),
                                           dbxtest::Text(13, "Name")});
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  DbxMessageInfo info(source, offset);

  EXPECT_EQ(info.GetOffset(), offset);
  EXPECT_EQ(info.GetEntryCount(), 5);
  // One bit for each id present, whatever the order of the entries.
  EXPECT_EQ(info.GetIndexes(), (1u << 0) | (1u << 4) | (1u << 8) | (1u << 9) | (1u << 13));
  EXPECT_EQ(info.GetValue(0), 0xFFFFFFu);
  EXPECT_EQ(info.GetValue(DbxMessageInfo::kMessageAddress), 0x123456u);
  EXPECT_EQ(info.GetValue(9), 0xA1B2C3D4u);
  // A data-area value runs to the next data-area value; the last one to the
  // end of the body, padding included.
  EXPECT_EQ(ValueText(info, 8), std::string("Subject\0", 8));
  EXPECT_EQ(ValueText(info, 13), std::string("Name\0\0\0\0", 8));
  EXPECT_EQ(info.GetString(13), "Name");
  // A direct value is the upper three bytes of its entry.
  size_t length = 0;
  // The bytes lie in the entry as stored, low byte first, so 0x123456 reads as 56 34 12.
  const uint8_t* direct = info.GetValue(4, length);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(std::vector<uint8_t>(direct, direct + 3), (std::vector<uint8_t>{0x56, 0x34, 0x12}));
}

TEST(DbxIndexedInfoTest, AbsentAndOutOfRangeIds) {
  Image image;
  const uint32_t offset = image.AddRecord({dbxtest::Direct(1, 7)});
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  DbxIndexedInfo info(source, offset);

  // Starts at a value other than 0, to show that the call sets the length for an absent id too.
  size_t length = 99;
  // 31 is the highest valid id, as the ids map to the bits of a 32-bit mask; an absent one gives
  // empty results, but 32 throws.
  EXPECT_EQ(info.GetValue(31, length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(info.GetValue(31), 0u);
  EXPECT_EQ(info.GetString(31), "");
  EXPECT_EQ(ThrowText([&] { info.GetValue(32, length); }), "Index to big !");
  EXPECT_EQ(ThrowText([&] { info.GetValue(32); }), "Index to big !");
}

TEST(DbxIndexedInfoTest, LaterEntryOfAnIdWins) {
  Image image;
  // Id 8 is given twice in the data area. Id 5 changes from a data-area value to a direct one, so
  // the kind of value must be replaced along with its content.
  const uint32_t offset = image.AddRecord(
      {dbxtest::Text(8, "first"), dbxtest::Text(8, "second"), dbxtest::Text(5, "x"), dbxtest::Direct(5, 0x42)});
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  DbxIndexedInfo info(source, offset);
  EXPECT_EQ(info.GetString(8), "second");
  size_t length = 0;
  info.GetValue(5, length);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(info.GetValue(5), 0x42u);
}

// Data-area offsets that run backwards or past the body give values that stay
// inside the body.
TEST(DbxIndexedInfoTest, OffsetsOutsideTheDataAreaStayInsideTheBody) {
  Image image;
  const uint32_t offset =
      image.AddRecord({dbxtest::Text(1, "abcdefgh"), dbxtest::Text(2, "ijkl"), dbxtest::Text(3, "m")});
  // The entries follow the 12-byte record header, four bytes each: the id in the low byte, the
  // data offset in the upper three. The top bit of the id byte marks a direct value and is clear
  // here.
  image.Put32(offset + 12, 1 | 6u << 8);        // id 1 starts after id 2
  image.Put32(offset + 16, 2 | 0u << 8);        // id 2 at the start of the data area
  image.Put32(offset + 20, 3 | 0xFFFFFFu << 8);  // id 3 far past the body
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  DbxIndexedInfo info(source, offset);
  // The body holds three entries of four bytes before the data area.
  const size_t dataSize = info.GetBodyLength() - 12;
  // Id 1 would run from 6 back to 0, so it is empty. Id 2 would run from 0 to FFFFFF and is cut at
  // the end of the data area; read as a string it stops at the first zero, after "abcdefgh".
  EXPECT_EQ(ValueText(info, 1), "");
  EXPECT_EQ(ValueText(info, 2).size(), dataSize);
  EXPECT_EQ(info.GetString(2), "abcdefgh");
  EXPECT_EQ(ValueText(info, 3), "");
}

struct BrokenInfoCase {
  const char* name;
  // Gets the finished record and its offset, and changes the image before it is read.
  std::function<void(Image&, uint32_t offset)> breakIt;
  // The exception text expected, or empty if the record must be accepted.
  const char* text;
};

// Names the case in test listings (the default prints raw bytes).
void PrintTo(const BrokenInfoCase& c, std::ostream* os) { *os << c.name; }

class DbxIndexedInfoBrokenTest : public testing::TestWithParam<BrokenInfoCase> {};

TEST_P(DbxIndexedInfoBrokenTest, Throws) {
  Image image;
  const uint32_t offset = image.AddRecord({dbxtest::Direct(0, 1), dbxtest::Text(8, "Subject")});
  GetParam().breakIt(image, offset);
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  EXPECT_EQ(ThrowText([&] { DbxIndexedInfo info(source, offset); }), GetParam().text);
}

// The record header holds its own offset at +0, the body length at +4 and the entry count at +10.
// BodyPastEnd asks for one byte more than is there. In HugeBody a 32-bit sum of offset, 12 and
// FFFFFFF0 would wrap to four below the offset and look valid. 200 entries need 800 bytes, far
// more than the body has. The byte FF is a direct entry with id 127.
const BrokenInfoCase kBrokenInfoCases[] = {
    {"Intact", [](Image&, uint32_t) {}, ""},
    {"Marker", [](Image& im, uint32_t o) { im.Put32(o, o + 4); }, "Wrong object marker !"},
    {"HeaderPastEnd", [](Image& im, uint32_t o) { im.Bytes().resize(o + 8); }, "Error reading from input stream !"},
    {"BodyPastEnd", [](Image& im, uint32_t o) { im.Put32(o + 4, im.Size() - o - 12 + 1); },
     "Error reading from input stream !"},
    {"HugeBody", [](Image& im, uint32_t o) { im.Put32(o + 4, 0xFFFFFFF0); }, "Error reading from input stream !"},
    {"EntriesPastBody", [](Image& im, uint32_t o) { im.Put8(o + 10, 200); }, "Wrong value for entries !"},
    {"IdPast31", [](Image& im, uint32_t o) { im.Put8(o + 12 + 4, 32); }, "Index to big !"},
    {"Id127Direct", [](Image& im, uint32_t o) { im.Put8(o + 12, 0xFF); }, "Index to big !"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DbxIndexedInfoBrokenTest, testing::ValuesIn(kBrokenInfoCases),
                         [](const testing::TestParamInfo<BrokenInfoCase>& info) { return info.param.name; });

}  // namespace
