/*
 * Tests the helpers for comparing, byte swapping, hex text and sorting. Hex coding is held against
 * the output of xxd where that is installed, and against a table for odd or oversized input.
 * Sorting is held against std::sort on random and specially shaped lists. The random generators
 * have fixed seeds, so a failing run can be repeated.
 */
#include "core/buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "tests/support/testsupport.h"

namespace {

// a and b differ at indexes 1 and 3, so the count is 1 over three bytes and 2 over five. Unequal
// sizes make CompareBuffers false even for the same data, while two empty ranges are equal.
TEST(Buffers, CompareAndCount) {
  const uint8_t a[] = {1, 2, 3, 4, 5}, b[] = {1, 9, 3, 9, 5};
  EXPECT_TRUE(CompareBuffers(a, a, 5, 5));
  EXPECT_FALSE(CompareBuffers(a, a, 5, 4));
  EXPECT_FALSE(CompareBuffers(a, b, 5, 5));
  EXPECT_TRUE(CompareBuffers(a, b, 0, 0));
  EXPECT_TRUE(SameBytes(a, b, 1));
  EXPECT_FALSE(SameBytes(a, b, 2));
  EXPECT_EQ(CountDiffBytes(a, b, 5), 2u);
  EXPECT_EQ(CountDiffBytes(a, b, 3), 1u);
  EXPECT_EQ(CountDiffBytes(a, b, 0), 0u);
}

TEST(Buffers, SwapEndian) {
  EXPECT_EQ(SwapEndian32(0x11223344u), 0x44332211u);
  // Only the low half is swapped: 0x3344 becomes 0x4433 and the high half 0x1122 stays.
  EXPECT_EQ(SwapEndian16(0x11223344u), 0x11224433u);
  EXPECT_EQ(SwapEndian16(0x0000ABCDu), 0x0000CDABu);
}

TEST(Hex, EncodesLikeXxd) {
  if (!testsupport::HaveProgram("xxd")) GTEST_SKIP() << "xxd is not installed";
  testsupport::TempDir dir;
  std::mt19937 rng(7);
  std::vector<uint8_t> data(300);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // Both ends of the byte range are set by hand, so that the leading zero of "00" and the upper
  // case of "FF" are certain to be covered.
  data[0] = 0x00;
  data[1] = 0xFF;
  testsupport::WriteFileBytes(dir.File("in.bin"), data);
  std::string out;
  ASSERT_EQ(testsupport::Run({"xxd", "-p", "-u", dir.File("in.bin")}, &out), 0);
  // xxd wraps its plain output into lines, whereas BytesToHex gives one unbroken string.
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  EXPECT_EQ(BytesToHex(data.data(), data.size()), out);
  std::string spaced;
  // BytesToHexStr puts a blank before each pair, the first included.
  for (size_t i = 0; i < out.size(); i += 2) spaced += " " + out.substr(i, 2);
  EXPECT_EQ(BytesToHexStr(data.data(), data.size()), spaced);
}

TEST(Hex, DecodesLikeXxd) {
  if (!testsupport::HaveProgram("xxd")) GTEST_SKIP() << "xxd is not installed";
  testsupport::TempDir dir;
  const std::string hex = "00ff7Fa0B1c2d3E4F5069acdEF";
  testsupport::WriteFileText(dir.File("in.hex"), hex);
  ASSERT_EQ(testsupport::Run({"xxd", "-r", "-p", dir.File("in.hex"), dir.File("out.bin")}), 0);
  std::vector<uint8_t> want = testsupport::ReadFileBytes(dir.File("out.bin"));
  std::vector<uint8_t> got(hex.size() / 2);
  EXPECT_EQ(HexToBytes(hex, got.data(), got.size()), got.size());
  EXPECT_EQ(got, want);
}

TEST(Hex, DecodeRules) {
  struct Case {
    const char* hex;
    size_t bufferSize;
    std::vector<uint8_t> want;
  } cases[] = {
      {"0A1", 8, {0x0A}},               // the odd last digit is ignored
      {"0Ax1FF", 8, {0x0A, 0x00, 0xFF}},  // a pair that is not hex gives 0
      {"", 8, {}},
      {"010203", 2, {0x01, 0x02}},      // never more than the buffer holds
  };
  for (const Case& c : cases) {
    // The buffer starts out as 0xEE, so the 0x00 wanted for a pair that is not hex must really
    // have been written.
    std::vector<uint8_t> buf(c.bufferSize, 0xEE);
    size_t n = HexToBytes(c.hex, buf.data(), buf.size());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(n)), c.want) << c.hex;
  }
  // Long binary values decode whole (settings keep them as hex text).
  std::vector<uint8_t> big(1000);
  // The cast keeps i * 7 modulo 256. As 7 is odd, 256 steps in a row pass through every byte
  // value.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> back(big.size());
  EXPECT_EQ(HexToBytes(BytesToHex(big.data(), big.size()), back.data(), back.size()), big.size());
  EXPECT_EQ(back, big);
}

TEST(SortList, SortsEveryShape) {
  std::mt19937 rng(5);
  std::vector<std::vector<int>> inputs;
  // Each size gives one list of widely spread values and one that holds only 0, 1 and 2, so that
  // the longer lists are full of equal elements.
  for (size_t n : {0, 1, 2, 3, 17, 1000}) {
    std::vector<int> random(n), dups(n);
    for (auto& v : random) v = static_cast<int>(rng() % 100000);
    for (auto& v : dups) v = static_cast<int>(rng() % 3);
    inputs.push_back(random);
    inputs.push_back(dups);
  }
  // Shapes that are hard on a simple quicksort: sorted, reversed, all equal, and organ, which
  // climbs from 0 to 2500 and falls back to 1.
  std::vector<int> sorted(5000), reversed(5000), equal(5000, 4), organ(5000);
  for (int i = 0; i < 5000; ++i) {
    sorted[static_cast<size_t>(i)] = i;
    reversed[static_cast<size_t>(i)] = -i;
    organ[static_cast<size_t>(i)] = i < 2500 ? i : 5000 - i;
  }
  inputs.insert(inputs.end(), {sorted, reversed, equal, organ});
  for (auto list : inputs) {
    std::vector<int> want = list;
    std::sort(want.begin(), want.end());
    SortList(list, [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; });
    EXPECT_EQ(list, want);
  }
}

// The compare answers -1, 0 or 1 at random, so no order can be expected. What must hold is that
// the list still has the same elements, which is why both copies are sorted before they are
// compared.
TEST(SortList, InconsistentCompareStaysInRange) {
  std::mt19937 rng(11);
  std::vector<int> list(2000);
  for (auto& v : list) v = static_cast<int>(rng());
  std::vector<int> before = list;
  SortList(list, [&rng](int, int) { return static_cast<int>(rng() % 3) - 1; });
  std::sort(before.begin(), before.end());
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, before);  // nothing lost or duplicated
}

// An Item holds a unique_ptr and can only be moved, so this also needs a sort that never copies.
// The attached number is the code of the text's first letter, 112 for "pear", which shows whether
// the two stayed together.
TEST(SortStringList, AttachedObjectsMoveWithTheirText) {
  struct Item {
    std::string text;
    std::unique_ptr<int> attached;
  };
  std::vector<Item> list;
  for (const char* s : {"pear", "Apple", "banana", "apple", "Banana"}) list.push_back({s, std::make_unique<int>(s[0])});
  SortStringList(list, [](const Item& i) -> const std::string& { return i.text; });
  std::vector<std::string> texts;
  for (const Item& i : list) {
    texts.push_back(i.text);
    EXPECT_EQ(*i.attached, i.text[0]);
  }
  // The C locale orders by byte value: upper case first.
  EXPECT_EQ(texts, (std::vector<std::string>{"Apple", "Banana", "apple", "banana", "pear"}));
  std::vector<std::string> plain{"b", "a", "c"};
  SortStringList(plain);
  EXPECT_EQ(plain, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
