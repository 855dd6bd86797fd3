/*
 * Checks two integer hash tables, with 32-bit and 64-bit keys, and a string table that hashes its
 * texts to integer keys. The typed tests run the shared behaviour on both integer tables; the
 * later ones cover what differs, such as negative keys. A value of 0 means "nothing found" and
 * also ends a walk, so the tests store values other than 0. The tables remember a current entry:
 * Find sets it, Remove and Clear reset it, and FindNext and RemoveCurrent start from it.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <unordered_map>

#include "core/hashtables.h"
#include "core/hashtables64.h"

namespace {

template <class Table>
class IntHashTableTest : public ::testing::Test {};
using IntTables = ::testing::Types<THashTable, THashTable64>;
TYPED_TEST_SUITE(IntHashTableTest, IntTables);

// Random Put/Find/Remove sequences checked against std::unordered_map. Small
// key ranges give many collisions and reused deleted slots; the large range
// grows the table several times.
TYPED_TEST(IntHashTableTest, MatchesUnorderedMapUnderRandomOperations) {
  using Key = typename TypeParam::Key;
  // The seeds are fixed so that a failing sequence can be repeated.
  struct Case { unsigned seed; Key keyRange; int operations; } cases[] = {
      {1, 300, 20000}, {7, 2000, 20000}, {42, 50, 5000}, {99, 1000000, 30000}, {2024, 0x7FFFFFFF, 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    TypeParam table;
    std::unordered_map<Key, intptr_t> model;
    std::mt19937_64 rng(c.seed);
    // Both ends are included, so key 0 is drawn as well.
    std::uniform_int_distribution<Key> keys(0, c.keyRange);
    for (int i = 0; i < c.operations; ++i) {
      Key k = keys(rng);
      switch (rng() % 3) {
        case 0: {
          // Setting the lowest bit keeps the value from being 0, which Find could not tell from a
          // missing key.
          intptr_t v = static_cast<intptr_t>(rng() | 1);
          table.Put(k, v);
          model[k] = v;
          break;
        }
        case 1: {
          auto it = model.find(k);
          intptr_t want = it == model.end() ? 0 : it->second;
          ASSERT_EQ(table.Find(k), want) << "key " << k;
          // Current is compared only after a hit; this test lays down nothing about it after a
          // miss.
          if (want) {
            ASSERT_EQ(table.Current(), want);
          }
          break;
        }
        default: {
          auto it = model.find(k);
          intptr_t want = it == model.end() ? 0 : it->second;
          // Remove returns the value it took out, or 0 for a missing key, and leaves no current
          // entry in either case.
          ASSERT_EQ(table.Remove(k), want) << "key " << k;
          model.erase(k);
          ASSERT_EQ(table.Current(), 0);
          break;
        }
      }
      // Comparing after every step catches a Put that adds a second entry for a known key, or a
      // Remove that miscounts.
      ASSERT_EQ(static_cast<size_t>(table.Count()), model.size());
    }
    // The walk and the model visit entries in different orders, so both sides are collected into
    // sorted sets that keep repeated values.
    std::multiset<intptr_t> walked, expected;
    for (intptr_t v = table.First(); v != 0; v = table.Next()) walked.insert(v);
    for (const auto& [k, v] : model) expected.insert(v);
    EXPECT_EQ(walked, expected);
    // A power of two shares no bit with the number below it, as in 512 & 511 = 0.
    EXPECT_EQ(table.Capacity() & (table.Capacity() - 1), 0) << "capacity " << table.Capacity();
  }
}

// 80 percent of 256 is 204.8, rounded to 205: 204 entries still fit and the 205th doubles the
// table. The values are k + 1 because key 0 would otherwise store 0.
TYPED_TEST(IntHashTableTest, GrowsOnTheInsertThatReachesEightyPercent) {
  TypeParam table;
  EXPECT_EQ(table.Capacity(), 256);
  for (int k = 0; k < 204; ++k) table.Insert(k, k + 1);
  EXPECT_EQ(table.Capacity(), 256);
  table.Insert(204, 205);
  EXPECT_EQ(table.Capacity(), 512);
  EXPECT_EQ(table.Count(), 205);
  for (int k = 0; k <= 204; ++k) ASSERT_EQ(table.Find(k), k + 1);
}

TYPED_TEST(IntHashTableTest, RemovedSlotIsPassedOverByCollidingKey) {
  TypeParam table;
  // Two keys with the same home slot: the second lands behind the first.
  typename TypeParam::Key a = 1, b = 2;
  while (table.Hash(b) != table.Hash(a)) ++b;
  table.Put(a, 10);
  table.Put(b, 20);
  // The freed slot must stay marked as deleted. If it looked empty, the search for b would stop
  // there and miss the entry behind it.
  EXPECT_EQ(table.Remove(a), 10);
  EXPECT_EQ(table.Find(a), 0);
  EXPECT_EQ(table.Find(b), 20);
  // The deleted slot is reused by the next insert under that home slot.
  table.Put(a, 11);
  EXPECT_EQ(table.Find(a), 11);
  EXPECT_EQ(table.Find(b), 20);
}

// Unlike Put, Insert does not look for an existing key, so key 5 is held twice and Find gives the
// earlier entry. The returned address points at the stored value and is used here before the table
// grows.
TYPED_TEST(IntHashTableTest, InsertKeepsDuplicatesAndReturnsValueAddress) {
  TypeParam table;
  intptr_t* first = table.Insert(5, 1);
  table.Insert(5, 2);
  *first = 3;
  EXPECT_EQ(table.Find(5), 3);
  EXPECT_EQ(table.Count(), 2);
}

TYPED_TEST(IntHashTableTest, SetCapacityRefusesTooSmallOrTooLarge) {
  TypeParam table;
  for (int k = 0; k < 102; ++k) table.Put(k, k + 1);
  // round(128 * 0.8) = 102, not above the count.
  for (int32_t n : {128, 0, -1, 0x7FFFFFFF}) {
    // The exception is caught by hand because its text is checked too.
    try {
      table.SetCapacity(n);
      ADD_FAILURE() << "no error for " << n;
    } catch (const EHashTableError& e) {
      EXPECT_STREQ(e.what(), "Invalid capacity");
    }
  }
  // A refused capacity must leave both the size and the entries as they were.
  EXPECT_EQ(table.Capacity(), 256);
  for (int k = 0; k < 102; ++k) ASSERT_EQ(table.Find(k), k + 1);
  table.SetCapacity(1024);
  EXPECT_EQ(table.Capacity(), 1024);
  for (int k = 0; k < 102; ++k) ASSERT_EQ(table.Find(k), k + 1);
}

TYPED_TEST(IntHashTableTest, ClearEmptiesAndWalkEnds) {
  TypeParam table;
  table.Put(3, 30);
  table.Put(700, 70);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.First(), 0);
  EXPECT_EQ(table.Current(), 0);
  EXPECT_EQ(table.Find(3), 0);
}

TEST(HashTable, NegativeKeyRaises) {
  THashTable table;
  // The unary plus turns each lambda into a plain function pointer. Without it the four would have
  // different types and could not share one list.
  for (auto op : {+[](THashTable& t) { t.Find(-1); }, +[](THashTable& t) { t.Put(-5, 1); },
                  +[](THashTable& t) { t.Insert(-5, 1); }, +[](THashTable& t) { t.Remove(-2); }}) {
    try {
      op(table);
      ADD_FAILURE() << "no error";
    } catch (const EHashTableError& e) {
      EXPECT_STREQ(e.what(), "Keys must be positive");
    }
  }
  EXPECT_EQ(table.Count(), 0);
}

// Here a negative key is no error for Find, Put and Insert, but Insert then returns nullptr, so
// the result must be checked before writing through it. Remove still raises.
TEST(HashTable64, NegativeKeyIsIgnoredByLookupsAndInserts) {
  THashTable64 table;
  EXPECT_EQ(table.Find(-1), 0);
  table.Put(-1, 5);
  EXPECT_EQ(table.Insert(-7, 5), nullptr);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_THROW(table.Remove(-1), EHashTableError);
}

TEST(HashTable64, LargeKeysAndRemoveCurrent) {
  THashTable64 table;
  // Cut down to 32 bits, this key would become 0 and the next one 1, so a table that shortened
  // keys would lose the difference to small ones.
  const int64_t big = int64_t{1} << 40;
  table.Put(big, 1);
  table.Put(big + 1, 2);
  EXPECT_EQ(table.Find(big + 1), 2);
  // Takes out the entry that the Find above made current. The second call has no current entry
  // left and returns 0.
  EXPECT_EQ(table.RemoveCurrent(), 2);
  EXPECT_EQ(table.RemoveCurrent(), 0);
  EXPECT_EQ(table.Find(big + 1), 0);
  EXPECT_EQ(table.Find(big), 1);
  EXPECT_EQ(table.Count(), 1);
  // Inserts counts additions and does not go down on removal, unlike Count.
  EXPECT_EQ(table.Inserts(), 2);
}

TEST(HashTable64, SetCapacityRoundsUpToPowerOfTwo) {
  THashTable64 table;
  for (int k = 0; k < 300; ++k) table.Put(k * 977, k + 1);
  table.SetCapacity(1000);
  EXPECT_EQ(table.Capacity(), 1024);
  for (int k = 0; k < 300; ++k) ASSERT_EQ(table.Find(k * 977), k + 1);
}

TEST(HashTable, FindNextContinuesProbeForSameKey) {
  THashTable table;
  table.Insert(9, 1);
  table.Insert(9, 2);
  EXPECT_EQ(table.Find(9), 1);
  // FindNext goes on from the slot where Find stopped, so Find has to come first.
  EXPECT_EQ(table.FindNext(9), 2);
  EXPECT_EQ(table.FindNext(9), 0);
}

// Every byte is added after multiplying by 131: "ab" is 97 * 131 + 98 = 12805.
TEST(StringTable, HashIsWrappingMultiplyBy131AsAbsoluteValue) {
  struct Case { const char* text; int32_t key; } cases[] = {
      {"", 0}, {"a", 97}, {"ab", 12805}, {"zzzzzz", 1259209848},
      // h wraps past 2^31: the key is the absolute value of the signed number.
      {"Hello, world", 1470726164}};
  for (const auto& c : cases) EXPECT_EQ(TStringTable::StringHash(c.text), c.key) << c.text;
  // This text hashes to -2147483648, which has no positive absolute value.
  EXPECT_THROW(TStringTable::StringHash("kaou^E'"), EHashTableError);
}

TEST(StringTable, TextsWithTheSameHashAreBothFound) {
  // Both give 8715: 66 * 131 + 69 and 65 * 131 + 200. The byte 0xC8 has to count as 200, not as a
  // negative char, and the table must compare the texts themselves to tell the two apart.
  const std::string a = "BE", b = "A\xC8";
  ASSERT_EQ(TStringTable::StringHash(a), TStringTable::StringHash(b));
  TStringTable table;
  table.Add(a, 1);
  table.Add(b, 2);
  EXPECT_EQ(table.Get(a), 1);
  EXPECT_EQ(table.Get(b), 2);
  EXPECT_EQ(table.CurrentKey(), b);
  EXPECT_EQ(table.Get("be"), 0);
  TStringNode* node = nullptr;
  ASSERT_TRUE(table.FindNode(b, node));
  EXPECT_EQ(node->key, b);
}

// A second Add of the same text keeps both entries and Get finds the earlier one, so writing
// through v changes what Get returns.
TEST(StringTable, AddReturnsNodeValueAndFirstAddWins) {
  TStringTable table;
  intptr_t* v = table.Add("text", 1);
  table.Add("text", 2);
  *v = 5;
  EXPECT_EQ(table.Get("text"), 5);
  for (int i = 0; i < 1000; ++i) table.Add("t" + std::to_string(i), i + 100);
  EXPECT_EQ(*v, 5) << "node values stay where they are while the table grows";
  EXPECT_EQ(table.Get("t999"), 1099);
  std::multiset<intptr_t> walked;
  for (intptr_t x = table.FirstValue(); x != 0; x = table.NextValue()) walked.insert(x);
  // The 1000 numbered texts plus both entries for "text".
  EXPECT_EQ(walked.size(), 1002u);
  table.Clear();
  EXPECT_EQ(table.Get("text"), 0);
  EXPECT_EQ(table.CurrentKey(), "");
}

TEST(StringTable, UnhashableTextRaisesAndAddsNothing) {
  TStringTable table;
  EXPECT_THROW(table.Add("kaou^E'", 1), EHashTableError);
  // The hash fails before anything is stored, so no half-made entry remains.
  EXPECT_EQ(table.Count(), 0);
  EXPECT_THROW(table.Get("kaou^E'"), EHashTableError);
}

}  // namespace
