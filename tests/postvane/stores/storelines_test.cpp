// Reading text stores line by line, and the header-line helpers.
#include "postvane/stores/storelines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postvane/stores/bytesource.h"

namespace {

// Feeds strings held in memory to the store line reader and to the header-line helpers, and
// compares exact results. For the reader, Lines drains one source into a vector of Line values, so
// a single comparison checks the number, order, offsets and texts of all lines of a case. Address
// splitting is also driven by a table, while the remaining helpers are called directly.
struct Line {
  uint64_t offset;
  uint64_t length;
  std::string text;
  bool cut;
  // EXPECT_EQ on two vectors of Line needs this; it compares all four fields, so a wrong offset
  // fails a case even when the text is right.
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument type when a comparison fails. Some texts are as long as the
// kept part of an oversized line, so 40 characters and the full size are printed.
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{" << l.offset << ", " << l.length << ", \"" << l.text.substr(0, 40) << "\" (" << l.text.size() << "), "
      << l.cut << "}";
}

std::vector<Line> Lines(const std::string& data) {
  MemoryByteSource source(data.data(), data.size());
  StoreLineReader reader(source);
  std::vector<Line> lines;
  // The same StoreLine is handed to every Next call, so its text is copied into an owned string
  // before the next round.
  StoreLine line;
  while (reader.Next(line)) lines.push_back(Line{line.offset, line.length, std::string(line.text), line.cut});
  return lines;
}

struct LinesCase {
  const char* name;
  std::string data;
  std::vector<Line> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class StoreLineReaderTest : public testing::TestWithParam<LinesCase> {};

TEST_P(StoreLineReaderTest, ReadsWholeLinesWithTheirOffsets) { EXPECT_EQ(Lines(GetParam().data), GetParam().lines); }

// The edge cases are built from the reader's own constants, so they stay at the edge when a size
// changes.
constexpr size_t kBuffer = StoreLineReader::kBufferSize;
constexpr size_t kKept = StoreLineReader::kKeptBytes;

// The length counts the line ending but the text does not: in "a\nbc\r\n\r\n\n" the line "bc"
// starts at 2 with length 4, so the next starts at 6. A final line feed adds no empty line. An
// oversized line keeps kKept bytes of text and sets cut, yet its length stays whole: 2 + (3 *
// kBuffer + 2) puts "z" at 3 * kBuffer + 4.
INSTANTIATE_TEST_SUITE_P(
    Lines, StoreLineReaderTest,
    testing::Values(LinesCase{"Empty", "", {}},
                    LinesCase{"LineFeedsAndCrLf",
                              "a\nbc\r\n\r\n\n",
                              {{0, 2, "a", false}, {2, 4, "bc", false}, {6, 2, "", false}, {8, 1, "", false}}},
                    LinesCase{"LastLineWithoutEnd", "a\nlast", {{0, 2, "a", false}, {2, 4, "last", false}}},
                    LinesCase{"LoneCrStays", "a\rb\n", {{0, 4, "a\rb", false}}},
                    LinesCase{"LongerThan2047AndThan64KiB",
                              std::string(70000, 'x') + "\nz",
                              {{0, 70001, std::string(70000, 'x'), false}, {70001, 1, "z", false}}},
                    LinesCase{"FillsTheBufferExactly",
                              std::string(kBuffer - 1, 'x') + "\nz",
                              {{0, kBuffer, std::string(kBuffer - 1, 'x'), false}, {kBuffer, 1, "z", false}}},
                    LinesCase{"LongerThanTheBuffer",
                              "a\n" + std::string(3 * kBuffer, 'y') + "\r\nz\n",
                              {{0, 2, "a", false},
                               {2, 3 * kBuffer + 2, std::string(kKept, 'y'), true},
                               {3 * kBuffer + 4, 2, "z", false}}},
                    LinesCase{"LongerThanTheBufferWithoutEnd",
                              std::string(kBuffer + 5, 'y'),
                              {{0, kBuffer + 5, std::string(kKept, 'y'), true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing field and an empty one both give "", so a caller cannot tell them apart by the result.
TEST(StoreLinesTest, FieldValueNeedsTheExactNameAndAValue) {
  EXPECT_EQ(FieldValue("Subject: hi", "Subject: "), "hi");
  EXPECT_EQ(FieldValue("Subject: ", "Subject: "), "");
  EXPECT_EQ(FieldValue("subject: hi", "Subject: "), "");
  EXPECT_EQ(FieldValue("Subject:hi", "Subject: "), "");
}

TEST(StoreLinesTest, CappedCutsUtf8BetweenCharacters) {
  EXPECT_EQ(Capped("abcdef", 4), "abcd");
  // The last character takes two bytes, and a limit of 3 falls between them, so both are dropped.
  EXPECT_EQ(Capped("ab\xc3\xa9", 3), "ab");
  EXPECT_EQ(Capped("ab\xe9xyz", 3), "ab\xe9");  // not UTF-8: cut at the byte
  std::string value = "12";
  AppendContinuation(value, " 34567", 7);
  // The bytes already in value count towards the limit: 2 + 6 would make 8, so with 7 the last
  // digit is dropped.
  EXPECT_EQ(value, "12 3456");
  AppendContinuation(value, " more", 10);
  EXPECT_EQ(value, "12 3456");
}

struct SplitCase {
  const char* name;
  std::string value;
  bool split;
  // Expected outputs; the underscore keeps name_ apart from name, the label of the case.
  std::string name_, address;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitAddressTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAddressTest, SplitsNameAndAddress) {
  std::string name, address;
  EXPECT_EQ(SplitAddress(GetParam().value, name, address), GetParam().split);
  EXPECT_EQ(name, GetParam().name_);
  EXPECT_EQ(address, GetParam().address);
}

// An unquoted name keeps the space before the bracket. A quoted one loses its quotes and escaping
// backslashes, and brackets inside it do not start the address. A quote that is never closed
// counts as plain text.
INSTANTIATE_TEST_SUITE_P(Values, SplitAddressTest,
                         testing::Values(SplitCase{"NameAndAddress", "Ann <a@b>", true, "Ann ", "a@b"},
                                         SplitCase{"NoClosingBracket", "Ann <a@b", true, "Ann ", "a@b"},
                                         SplitCase{"NothingBeforeTheBracket", "<a@b>", false, "", ""},
                                         SplitCase{"EmptyAddress", "Ann <>", false, "", ""},
                                         SplitCase{"NoBrackets", "a@b", false, "", ""},
                                         SplitCase{"QuotedNameWithComma", "\"Miller, Bob\" <bob@example.com>", true,
                                                   "Miller, Bob", "bob@example.com"},
                                         SplitCase{"MarkupInQuotedName", "\"<b>Evil</b> Name\" <evil@example.com>",
                                                   true, "<b>Evil</b> Name", "evil@example.com"},
                                         SplitCase{"EscapedQuoteInName", "\"Ann \\\"A\\\" B\" <a@b>", true,
                                                   "Ann \"A\" B", "a@b"},
                                         SplitCase{"UnclosedQuote", "\"Ann <a@b>", true, "\"Ann ", "a@b"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
