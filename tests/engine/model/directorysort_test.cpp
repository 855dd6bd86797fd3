// Sorting a folder's children, also with comparisons that are not an order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/model/customdirectory.h"
#include "modelfixture.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDirectory;

// Sort only reorders the list a folder owns, so the tests compare names where the order is defined
// and the set of child pointers where it is not.
class DirectorySort : public ModelTest {
 protected:
  FakeDirectory& Folder() { return static_cast<FakeDirectory&>(Root()); }
  void AddFiles(int count) {
    // The sizes jump about instead of rising: 0, 41, 82, 22 and so on. They repeat after 101
    // files, so a folder of 200 also contains equal sizes.
    for (int i = 0; i < count; ++i) Add(u"f" + testsupport::FakeNumber(i), (i * 7919) % 101);
  }
  // Compared before and after a sort, the set shows a child that was lost or replaced; together
  // with the child count it also shows one listed twice.
  std::set<TCustomItem*> Items() {
    std::set<TCustomItem*> items;
    for (size_t i = 0; i < Root().ChildCount(); ++i) items.insert(Root().Child(i));
    return items;
  }
};

TEST_F(DirectorySort, OrdersByColumnBothWays) {
  Add(u"b.txt", 3);
  Add(u"c.txt", 1);
  Add(u"a.txt", 2);
  struct Case {
    bool ascending;
    int column;
    std::vector<std::u16string> names;
  } cases[] = {
      {true, 0, {u"a.txt", u"b.txt", u"c.txt"}},
      {false, 0, {u"c.txt", u"b.txt", u"a.txt"}},
      {true, 1, {u"c.txt", u"a.txt", u"b.txt"}},
      {false, 1, {u"b.txt", u"a.txt", u"c.txt"}},
  };
  // Each row sorts what the row before left behind. The sizes are 3 for b, 1 for c and 2 for a, so
  // column 1 ascending gives c, a, b.
  for (const auto& c : cases) {
    Root().Sort(c.ascending, c.column);
    EXPECT_EQ(Names(Root()), c.names);
  }
}

TEST_F(DirectorySort, FewerThanTwoChildrenAreLeftAlone) {
  int calls = 0;
  // Counts the calls. None may happen for a folder without children, with a single child, or after
  // its list has been freed.
  Folder().CompareHook = [&](const TCustomItem*, const TCustomItem*, int) { return ++calls, 0; };
  Root().Sort(true, 0);
  Add(u"only");
  Root().Sort(true, 0);
  Root().FreeChildren();
  Root().Sort(true, 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(DirectorySort, ComparisonsThatAreNoOrderKeepEveryChild) {
  // The fixed seed gives the same answers in every run, so a failure can be repeated.
  std::mt19937 random(12345);
  using Hook = std::function<int(const TCustomItem*, const TCustomItem*, int)>;
  // std::sort has undefined behaviour when its comparison is no strict weak order, so Sort must
  // not depend on consistent answers. The smallest int is included because it cannot be negated
  // without overflow, which matters when the direction is reversed.
  const std::vector<std::pair<const char*, Hook>> hooks = {
      {"random", [&](const TCustomItem*, const TCustomItem*, int) { return static_cast<int>(random() % 3) - 1; }},
      {"always less", [](const TCustomItem*, const TCustomItem*, int) { return -1; }},
      {"always greater", [](const TCustomItem*, const TCustomItem*, int) { return 1; }},
      {"out of range", [](const TCustomItem* a, const TCustomItem* b, int) { return a < b ? -2 : 2; }},
      {"extreme", [](const TCustomItem*, const TCustomItem*, int) { return std::numeric_limits<int>::min(); }},
  };
  for (int count : {2, 3, 17, 200}) {
    Root().Clear();
    AddFiles(count);
    const std::set<TCustomItem*> before = Items();
    for (const auto& [name, hook] : hooks) {
      Folder().CompareHook = hook;
      for (bool ascending : {true, false}) {
        Root().Sort(ascending, 0);
        EXPECT_EQ(Items(), before) << name << " with " << count;
        EXPECT_EQ(Root().ChildCount(), static_cast<size_t>(count));
      }
    }
  }
}

TEST_F(DirectorySort, EmptyEntriesCompareEqual) {
  AddFiles(5);
  // One empty entry lies among the files and one at the end. Sorting may not look into them and
  // may not drop them: 5 files and 2 empty entries make 7.
  Root().Children->insert(Root().Children->begin() + 2, nullptr);
  Root().Children->push_back(nullptr);
  Root().Sort(false, 1);
  EXPECT_EQ(std::count(Root().Children->begin(), Root().Children->end(), nullptr), 2);
  EXPECT_EQ(Root().ChildCount(), 7u);
}

TEST_F(DirectorySort, AThrowingComparisonIsCaught) {
  AddFiles(10);
  const std::set<TCustomItem*> before = Items();
  int calls = 0;
  Folder().CompareHook = [&](const TCustomItem*, const TCustomItem*, int) -> int {
    // Ordering ten children takes at least nine comparisons, so the fifth is reached while the
    // sort is under way. Sort must not let the exception out and must leave each child in the
    // list; the order is not checked.
    if (++calls == 5) throw std::runtime_error("bad entry");
    return -1;
  };
  Root().Sort(true, 0);
  EXPECT_EQ(Items(), before);
}

}  // namespace
