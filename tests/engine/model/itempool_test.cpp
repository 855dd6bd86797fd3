// The item pool: objects of one size are distinct, aligned and reused; a
// block whose objects are all released goes back, except the last of its
// size; large objects come from the heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/model/itempool.h"
#include "modelfixture.h"

namespace {

using testsupport::FakeFile;

// A size no item class of the tests has, so that the blocks counted are the
// test's own.
constexpr size_t kOddSize = 40;

TEST(ItemPool, HandsOutDistinctAlignedObjectsAndReusesReleasedOnes) {
  std::vector<void*> objects;
  for (int i = 0; i < 1000; ++i) {
    void* p = TItemPool::Allocate(kOddSize);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    std::memset(p, 0xA5, kOddSize);
    objects.push_back(p);
  }
  EXPECT_EQ(std::set<void*>(objects.begin(), objects.end()).size(), objects.size());
  void* released = objects[500];
  TItemPool::Release(released, kOddSize);
  objects[500] = TItemPool::Allocate(kOddSize);
  if (TItemPool::Enabled()) {
    EXPECT_EQ(objects[500], released);
  }
  for (void* p : objects) TItemPool::Release(p, kOddSize);
}

TEST(ItemPool, GivesBackEmptyBlocksButTheLastOfASize) {
  if (!TItemPool::Enabled()) GTEST_SKIP() << "objects come from the heap in this build";
  const size_t before = TItemPool::BlockCount();
  // More than two blocks' worth.
  const size_t count = 2 * TItemPool::kBlockBytes / 48 + 100;
  std::vector<void*> objects;
  for (size_t i = 0; i < count; ++i) objects.push_back(TItemPool::Allocate(48));
  EXPECT_GE(TItemPool::BlockCount(), before + 2);
  for (void* p : objects) TItemPool::Release(p, 48);
  EXPECT_LE(TItemPool::BlockCount(), before + 1);
  TItemPool::Release(nullptr, 48);
}

TEST(ItemPool, LargeObjectsComeFromTheHeap) {
  const size_t before = TItemPool::BlockCount();
  void* p = TItemPool::Allocate(TItemPool::kMaxPooledBytes + 1);
  std::memset(p, 0, TItemPool::kMaxPooledBytes + 1);
  EXPECT_EQ(TItemPool::BlockCount(), before);
  TItemPool::Release(p, TItemPool::kMaxPooledBytes + 1);
}

TEST(ItemPool, ItemsLiveThereAndAreDestroyedWhole) {
  std::vector<std::unique_ptr<TCustomItem>> items;
  for (int i = 0; i < 100; ++i) {
    auto file = std::make_unique<FakeFile>();
    file->Name = u"a name long enough to live on the heap " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    file->Size = i;
    items.push_back(std::move(file));
  }
  if (TItemPool::Enabled()) {
    EXPECT_GE(TItemPool::BlockCount(), 1u);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(items[static_cast<size_t>(i)]->AsFile()->Size, i);
  items.clear();
}

}  // namespace
