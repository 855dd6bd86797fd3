/*
 * Writes strings to memory and file streams and reads them back to pin down the stored record: a
 * 16-bit marker and a 16-bit byte count, both low byte first, then the text as UTF-16 or CP1252.
 * Record builds the expected bytes by hand, so writer and reader are each held to the layout and
 * not merely to each other. Damaged, over-long and odd-sized records then show when a read fails
 * in place and when it succeeds and moves on.
 */
#include "core/streamstring.h"

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

// The length is given apart from the text, so a record can promise more than it holds:
// Record(0xAAFF, 10, {'a', 'b'}) gives FF AA 0A 00 61 62.
std::vector<uint8_t> Record(uint16_t marker, uint16_t length, const std::vector<uint8_t>& text) {
  std::vector<uint8_t> r{static_cast<uint8_t>(marker), static_cast<uint8_t>(marker >> 8), static_cast<uint8_t>(length),
                         static_cast<uint8_t>(length >> 8)};
  r.insert(r.end(), text.begin(), text.end());
  return r;
}

TEST(StreamString, WideLayoutAndRoundTrip) {
  TMemoryStream s;
  ASSERT_TRUE(WriteWideStringToStream(s, u"A\u00e9"));
  // The length counts bytes, not characters: two UTF-16 units give 4.
  EXPECT_EQ(s.Data(), Record(0xAAFF, 4, {'A', 0, 0xE9, 0}));
  // 1024 units, 2048 bytes, is the longest text accepted; the old content of back must go even
  // when the stored text is empty.
  for (const std::u16string& text : {std::u16string(), std::u16string(u"x"), std::u16string(1024, u'\u65e5')}) {
    TMemoryStream m;
    ASSERT_TRUE(WriteWideStringToStream(m, text));
    m.SetPosition(0);
    std::u16string back = u"junk";
    ASSERT_TRUE(ReadWideStringFromStream(m, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(m.Position(), m.Size());
  }
}

TEST(StreamString, EightBitIsStoredAsCp1252) {
  struct Case {
    std::string text;
    std::vector<uint8_t> stored;
    std::string readBack;
  } cases[] = {
      {"abc", {'a', 'b', 'c'}, "abc"},
      {"\xE2\x82\xAC \xC3\xBC", {0x80, ' ', 0xFC}, "\xE2\x82\xAC \xC3\xBC"},  // "€ ü"
      {"\xE6\x97\xA5x", {'?', 'x'}, "?x"},  // a character CP1252 lacks
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    TMemoryStream m;
    ASSERT_TRUE(WriteStringToStream(m, c.text));
    EXPECT_EQ(m.Data(), Record(0xAAFF, static_cast<uint16_t>(c.stored.size()), c.stored)) << c.text;
    m.SetPosition(0);
    std::string back;
    ASSERT_TRUE(ReadStringFromStream(m, back));
    EXPECT_EQ(back, c.readBack);
  }
}

// The byte written first must remain alone: the length has to be checked before the marker goes
// out, or a refused string would leave half a record.
TEST(StreamString, TooLongToWriteWritesNothing) {
  TMemoryStream m;
  m.WriteU8(0x42);
  EXPECT_FALSE(WriteWideStringToStream(m, std::u16string(1025, u'x')));
  EXPECT_FALSE(WriteStringToStream(m, std::string(2049, 'x')));
  EXPECT_EQ(m.Size(), 1);
  EXPECT_EQ(m.Position(), 1);
  EXPECT_TRUE(WriteStringToStream(m, std::string(2048, 'x')));
}

TEST(StreamString, FailedReadsLeaveTheStreamWhereItWas) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"wrong marker", Record(0xAAFE, 1, {'x'})},
      {"text cut short", Record(0xAAFF, 10, {'a', 'b'})},
      {"length cut short", {0xFF, 0xAA, 0x01}},
      {"marker cut short", {0xFF}},
      {"empty stream", {}},
      {"over-long record past the end", Record(0xAAFF, 3000, std::vector<uint8_t>(100, 'x'))},
  };
  for (const Case& c : cases) {
    // Two bytes in front make the start position 2, so a reader that rewinds to 0 on failure is
    // caught.
    std::vector<uint8_t> data{0x11, 0x22};
    data.insert(data.end(), c.data.begin(), c.data.end());
    TMemoryStream wide(data), narrow(data);
    wide.SetPosition(2);
    narrow.SetPosition(2);
    std::u16string w = u"old";
    std::string n = "old";
    EXPECT_FALSE(ReadWideStringFromStream(wide, w)) << c.what;
    EXPECT_FALSE(ReadStringFromStream(narrow, n)) << c.what;
    EXPECT_EQ(wide.Position(), 2) << c.what;
    EXPECT_EQ(narrow.Position(), 2) << c.what;
    EXPECT_TRUE(w.empty());
    EXPECT_TRUE(n.empty());
  }
}

// All 3000 bytes are present here, so the read succeeds with empty text and moves 3004 bytes on,
// where the next record starts.
TEST(StreamString, OverLongRecordIsSkippedWhole) {
  std::vector<uint8_t> data = Record(0xAAFF, 3000, std::vector<uint8_t>(3000, 'x'));
  std::vector<uint8_t> next = Record(0xAAFF, 2, {'o', 'k'});
  data.insert(data.end(), next.begin(), next.end());
  TMemoryStream m(data);
  std::string text = "old";
  EXPECT_TRUE(ReadStringFromStream(m, text));
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(ReadStringFromStream(m, text));
  EXPECT_EQ(text, "ok");
}

TEST(StreamString, OddWideLengthDropsLastByte) {
  TMemoryStream m(Record(0xAAFF, 3, {'a', 0, 'b'}));
  std::u16string text;
  EXPECT_TRUE(ReadWideStringFromStream(m, text));
  EXPECT_EQ(text, u"a");
  // Four header bytes and all three text bytes are consumed, although only one whole unit is
  // returned.
  EXPECT_EQ(m.Position(), 7);
}

TEST(StreamString, FileStreamRoundTrip) {
  testsupport::TempDir dir;
  {
    // The inner scope ends the writing stream before the same file is opened for reading.
    TFileStream f(dir.File("s.bin"), TFileStream::Mode::Create);
    ASSERT_TRUE(WriteWideStringToStream(f, u"name"));
    ASSERT_TRUE(WriteStringToStream(f, "loc"));
  }
  TFileStream f(dir.File("s.bin"), TFileStream::Mode::Read);
  std::u16string w;
  std::string n;
  EXPECT_TRUE(ReadWideStringFromStream(f, w));
  EXPECT_TRUE(ReadStringFromStream(f, n));
  EXPECT_EQ(w, u"name");
  EXPECT_EQ(n, "loc");
  EXPECT_FALSE(ReadStringFromStream(f, n));
}

}  // namespace
