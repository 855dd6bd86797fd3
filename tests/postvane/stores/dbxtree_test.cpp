/*
 * Reads the tree of a DBX store into a flat list of values and checks their order, the limits of a
 * node and the errors for damaged trees. A node has a child of its own and one more for each
 * entry, and each link announces how many values lie below it. The tests build trees with AddTree,
 * or node by node, and read them with the root offset and the total count that a store's header
 * would give. ReadTree turns the outcome into a text, empty on success.
 */
#include "postvane/stores/dbxtree.h"

#include <gtest/gtest.h>

#include <functional>

#include "postvane/stores/dbxexception.h"
#include "tests/postvane/support/dbxbuilder.h"

namespace {

using dbxtest::Image;

// The values are all different, so a wrong order shows, and none is 0, because an entry with value
// 0 counts as having no value.
std::vector<uint32_t> Values(uint32_t count) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < count; ++i) values.push_back(0x10000 + 16 * i);
  return values;
}

// Reads the tree that the image's header names; returns the exception text
// or "" when the tree was read.
std::string ReadTree(const std::vector<uint8_t>& bytes, uint32_t root, uint32_t count) {
  MemoryByteSource source(bytes.data(), bytes.size());
  try {
    DbxTree tree(source, root, count);
  } catch (const DbxException& e) {
    return e.GetText();
  }
  return "";
}

// How many values to store and how many entries a node may hold, which together set the depth of
// the tree.
struct Shape {
  uint32_t count;
  uint32_t maxEntries;
};

// Names the case in test listings (the default prints raw bytes).
void PrintTo(const Shape& c, std::ostream* os) { *os << c.count << " values by " << c.maxEntries; }

class DbxTreeOrderTest : public testing::TestWithParam<Shape> {};

TEST_P(DbxTreeOrderTest, ListsValuesInIndexOrder) {
  const Shape shape = GetParam();
  Image image;
  const std::vector<uint32_t> values = Values(shape.count);
  const dbxtest::Tree layout = dbxtest::AddTree(image, values, shape.maxEntries);
  const std::vector<uint8_t> bytes = image.Finish();
  // Guards the test itself: with more values than fit one node, the layout must have several nodes
  // and use the root's own child at +0x08, or the order across nodes would go untested.
  if (shape.count > shape.maxEntries) {
    ASSERT_GT(layout.nodes.size(), 1u);
    ASSERT_NE(image.Get32(layout.root + 0x08), 0u) << "the root's own child is used";
  }

  MemoryByteSource source(bytes.data(), bytes.size());
  DbxTree tree(source, layout.root, shape.count);
  ASSERT_EQ(tree.GetCapacity(), shape.count);
  for (uint32_t i = 0; i < shape.count; ++i) ASSERT_EQ(tree.GetValue(i), values[i]) << "index " << i;
  try {
    // The count is the first index past the end.
    tree.GetValue(shape.count);
    FAIL() << "no exception past the capacity";
  } catch (const DbxException& e) {
    EXPECT_EQ(e.GetText(), "Wrong index !");
  }
}

// 51 values just fill one node and 52 need a second. A node of n entries has up to n + 1 children,
// so 200 values by 2 need at least five levels, as four hold at most 80, and 3000 by 51 need
// three, as two hold at most 2703.
INSTANTIATE_TEST_SUITE_P(Shapes, DbxTreeOrderTest,
                         testing::Values(Shape{1, 51}, Shape{51, 51}, Shape{52, 51}, Shape{40, 3}, Shape{200, 2},
                                         Shape{3000, 51}),
                         [](const testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.count) + "ValuesBy" +
                                  std::to_string(info.param.maxEntries);
                         });

TEST(DbxTreeTest, NodeHoldsAtMost51Entries) {
  // The count passed to the reader matches the number of entries in both rounds, so the difference
  // in outcome comes from the node limit.
  for (uint8_t entries : {51, 52}) {
    Image image;
    const uint32_t root = image.AddNode(0);
    image.SetNodeEntries(root, entries);
    for (uint32_t i = 0; i < 51; ++i) image.SetNodeEntry(root, i, 0x10000 + i);
    // With these bytes present, the 52nd entry can be read from the file, so the error cannot come
    // from reaching its end.
    image.Alloc(64);  // bytes after the node, where a 52nd entry would lie
    image.Put32(image.EntryOffset(root, 51), 0x20000);
    EXPECT_EQ(ReadTree(image.Finish(), root, entries), entries == 51 ? "" : "Wrong value for entries !");
  }
}

TEST(DbxTreeTest, EntryWithoutValueIsNotCounted) {
  Image image;
  const uint32_t root = image.AddNode(0);
  image.SetNodeEntries(root, 3);
  image.SetNodeEntry(root, 0, 0x10000);
  // An entry with value 0 takes no index: the third entry becomes value 1, and the tree is read
  // with a count of 2.
  image.SetNodeEntry(root, 1, 0);
  image.SetNodeEntry(root, 2, 0x20000);
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  DbxTree tree(source, root, 2);
  EXPECT_EQ(tree.GetValue(0), 0x10000u);
  EXPECT_EQ(tree.GetValue(1), 0x20000u);
}

// A store to break: 30 values in a tree of nodes of at most 4 entries.
struct Broken {
  // The finished store; root and count are handed to the reader separately and may disagree with
  // it on purpose.
  std::vector<uint8_t> bytes;
  uint32_t root;
  uint32_t count;
};

Broken MultiLevel(const std::function<void(Image&, const dbxtest::Tree&, Broken&)>& breakIt) {
  Image image;
  const dbxtest::Tree layout = dbxtest::AddTree(image, Values(30), 4);
  // The callback gets this struct as well as the image, so a case can change the root or the count
  // without touching the store. The bytes are taken after the callback; taken earlier, they would
  // lack its changes to the image.
  Broken b{{}, layout.root, 30};
  breakIt(image, layout, b);
  b.bytes = image.Finish();
  return b;
}

// A store with one node of five values, read with another count.
Broken OneNode(uint32_t count) {
  // The tree itself is sound; what is wrong is the count, when it is not 5.
  Image image;
  const dbxtest::Tree layout = dbxtest::AddTree(image, Values(5));
  return Broken{image.Finish(), layout.root, count};
}

// Nodes each with nothing but a child, depth of them above a node with one value.
Broken Chain(int depth) {
  Image image;
  uint32_t parent = 0, root = 0;
  // Runs depth + 1 times, so the root is at depth 0 and the node with the value at the given
  // depth. With kMaxDepth the tree is still accepted, with one more it is not.
  for (int i = 0; i <= depth; ++i) {
    const uint32_t node = image.AddNode(parent);
    // Each link announces the one value at the bottom. Parent offset 0 marks the first node, which
    // becomes the root and has no parent to link from.
    if (parent) image.SetNodeChild(parent, node, 1);
    else root = node;
    parent = node;
  }
  image.SetNodeEntries(parent, 1);
  image.SetNodeEntry(parent, 0, 0x10000);
  return Broken{image.Finish(), root, 1};
}

struct BrokenTreeCase {
  const char* name;
  // A function and not a finished store, so that the store is built when its case runs.
  std::function<Broken()> build;
  const char* text;
};

// Names the case in test listings (the default prints raw bytes).
void PrintTo(const BrokenTreeCase& c, std::ostream* os) { *os << c.name; }

class DbxTreeBrokenTest : public testing::TestWithParam<BrokenTreeCase> {};

TEST_P(DbxTreeBrokenTest, Throws) {
  const Broken b = GetParam().build();
  EXPECT_EQ(ReadTree(b.bytes, b.root, b.count), GetParam().text);
}

// Values in the root are changed through fixed offsets: +0x08 is its own child, +0x0C the parent
// of a node and +0x14 the number of values announced for the own child. Most cases damage one
// field of a sound tree, so that the expected error is the first one met.
const BrokenTreeCase kBrokenTreeCases[] = {
    {"CountPastFileSize", [] { return MultiLevel([](Image&, const dbxtest::Tree&, Broken& b) { b.count = 0xFFFFFFFF; }); },
     "Error allocating memory !"},
    {"ChildAnnouncesMoreThanCapacity",
     [] {
       // One more than the 30 values of the whole tree, so it can be rejected before the child is
       // read.
       return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) { im.Put32(t.root + 0x14, 31); });
     },
     "To many values to read !"},
    {"RootPastEnd", [] { return MultiLevel([](Image& im, const dbxtest::Tree&, Broken& b) { b.root = im.Size() - 100; }); },
     "Error reading node from input stream !"},
    {"NodeMarker",
     [] { return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) { im.Put32(t.nodes[1], 0x1234); }); },
     "Wrong object marker !"},
    {"NodeParent",
     [] { return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) { im.Put32(t.nodes[2] + 0x0C, t.nodes[2]); }); },
     "Wrong parent !"},
    {"ChildNodeEntries",
     [] { return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) { im.SetNodeEntries(t.nodes[1], 52); }); },
     "Wrong value for entries !"},
    {"MoreValuesThanCount", [] { return OneNode(4); }, "To many values !"},
    {"FewerValuesThanCount", [] { return OneNode(6); }, "Wrong number of values found!"},
    {"ChildAnnouncesMoreThanItHolds",
     [] {
       return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) {
         // One too many for this child but not above the total, so the mismatch shows when the
         // values are counted.
         im.Put32(t.root + 0x14, im.Get32(t.root + 0x14) + 1);
       });
     },
     "Wrong number of values found!"},
    {"ChildIsTheRoot",
     [] {
       return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) {
         const uint32_t leaf = t.nodes.back();
         // The entry keeps its value and gains the root as its child, announced with 0 values, so
         // that the totals stay right and the loop is what fails.
         im.SetNodeEntry(leaf, 0, im.Get32(im.EntryOffset(leaf, 0)), t.root, 0);
       });
     },
     "Node read twice !"},
    {"NodeIsItsOwnChild",
     [] {
       return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) {
         const uint32_t leaf = t.nodes.back();
         // The shortest loop: a leaf that names itself as its own child.
         im.SetNodeChild(leaf, leaf, 0);
       });
     },
     "Node read twice !"},
    {"TwoEntriesShareAChild",
     [] {
       return MultiLevel([](Image& im, const dbxtest::Tree& t, Broken&) {
         // Copies the root's own child and its announced count into the child fields of entry 0,
         // at +4 and +8 of the entry. The count fits that child, so the error comes from reaching
         // the same node a second time. There is no loop here: a check of just the path from the
         // root would not notice it.
         const uint32_t first = im.EntryOffset(t.root, 0);
         im.Put32(first + 4, im.Get32(t.root + 0x08));
         im.Put32(first + 8, im.Get32(t.root + 0x14));
       });
     },
     "Node read twice !"},
    {"DeepestAccepted", [] { return Chain(DbxTree::kMaxDepth); }, ""},
    {"TooDeep", [] { return Chain(DbxTree::kMaxDepth + 1); }, "Tree too deep !"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DbxTreeBrokenTest, testing::ValuesIn(kBrokenTreeCases),
                         [](const testing::TestParamInfo<BrokenTreeCase>& info) { return info.param.name; });

}  // namespace
