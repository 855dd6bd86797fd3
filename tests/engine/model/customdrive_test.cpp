// The drive base: top folders, name, sector reads relative to the partition,
// copies and the read-error skip rule.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/customdrive.h"
#include "modelfixture.h"
#include "tests/support/memorydevice.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDrive;
using testsupport::MemoryDevice;

// Exercises the drive base class through FakeDrive, with a MemoryDevice where a device is needed.
// The tests cover the top folders, reads counted from the partition start, copied values, the kind
// derived from the flags, and the growing skip after read errors.
class CustomDrive : public ModelTest {};

TEST_F(CustomDrive, CreatesTheMissingTopFolders) {
  FakeDrive empty;
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(empty.TopDir(i), nullptr);
  auto keep = std::make_unique<testsupport::FakeDirectory>();
  TCustomDirectory* kept = keep.get();
  empty.LostDir = std::move(keep);
  empty.CreateRootDirectories();
  const std::u16string names[] = {u"Root", u"Deleted", u"Lost", u"Other Lost", u"Searched"};
  for (int i = tfRoot; i <= tfSearched; ++i) {
    TCustomDirectory* top = empty.TopDir(i);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->Parent, nullptr);
    // A folder that was already there is left as it is, so it need not have the name and drive
    // given to new ones.
    if (top == kept) continue;
    EXPECT_EQ(top->GetName(), names[i - 1]);
    EXPECT_EQ(top->Drive, &empty);
    EXPECT_FALSE(top->Children);
  }
  EXPECT_EQ(empty.LostDir.get(), kept);
  EXPECT_EQ(empty.TopDir(0), nullptr);
  EXPECT_EQ(empty.TopDir(6), nullptr);
}

TEST_F(CustomDrive, NameOrNoname) {
  FakeDrive d;
  EXPECT_EQ(d.GetName(), u"NONAME");
  d.Name = u"C:";
  EXPECT_EQ(d.GetName(), u"C:");
  EXPECT_EQ(d.GetFileSystemName(), u"FAKE");
}

TEST_F(CustomDrive, ReadsRelativeToThePartition) {
  std::vector<uint8_t> image(8 * 512);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 512);
  MemoryDevice device(image);
  FakeDrive d;
  uint8_t buffer[1024];
  EXPECT_FALSE(d.ReadSec(1, buffer, false, 0)) << "no device";
  d.Device = &device;
  d.PartOfs = 3;
  // The first argument is the sector count, the last the sector within the partition: 2 sectors
  // from 1 with PartOfs 3 are device sectors 4 and 5.
  ASSERT_TRUE(d.ReadSec(2, buffer, false, 1));
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1023], 5);
  // Sector 5 would be device sector 8, just past the last one, 7. Sector -1 would be device sector
  // 2, which exists but lies before the partition.
  EXPECT_FALSE(d.ReadSec(1, buffer, false, 5));
  EXPECT_FALSE(d.ReadSec(1, buffer, false, -1));
}

TEST_F(CustomDrive, AssignCopiesValuesButNoFolders) {
  MemoryDevice device({});
  FakeDrive source;
  source.Device = &device;
  source.Name = u"lost";
  source.Flags = dfFoundByBootSector | dfFromSession;
  source.PosBootSec = 70, source.PartOfs = 63, source.PartSectors = 1000;
  source.CreateRootDirectories();
  FakeDrive target;
  target.Assign(&source);
  EXPECT_EQ(target.Device, &device);
  EXPECT_EQ(target.Name, u"lost");
  EXPECT_EQ(target.Flags, source.Flags);
  EXPECT_EQ(target.PosBootSec + target.PartOfs + target.PartSectors, 1133);
  EXPECT_FALSE(target.RootDir);
  target.Assign(nullptr);
  EXPECT_EQ(target.Name, u"lost");
}

TEST_F(CustomDrive, DriveKind) {
  struct Case {
    uint32_t flags;
    uint32_t kind;
    bool lost;
  } cases[] = {{0, 0, false},
               {dfFromSession | dfNotMounted | dfImageNotOpened | dfNoSystemDevice, 0, false},
               {dfFoundByBootSector, 1, true},
               {dfBootSectorRebuilt, 2, true},
               {dfRawSignatureDrive, 4, true},
               {dfAssembledFromFolders | dfFromSession, 6, true}};
  for (const auto& c : cases) {
    FakeDrive d;
    d.Flags = c.flags;
    EXPECT_EQ(d.DriveKind(), c.kind);
    EXPECT_EQ(d.IsLostDrive(), c.lost);
  }
}

TEST_F(CustomDrive, MoveToReadableAreaSkipsGrowingSteps) {
  // The steps are e to the power n, rounded: n = 3 gives 20.09, so 20.
  const int64_t skips[] = {1, 3, 7, 20, 55, 148, 403};
  for (int n = 0; n < 7; ++n) {
    int64_t position = 1000;
    EXPECT_TRUE(TCustomDrive::MoveToReadableArea(position, n, 2000));
    EXPECT_EQ(position, 1000 + skips[n]) << n;
    uint32_t small = 1000;
    EXPECT_TRUE(TCustomDrive::MoveToReadableArea(small, 2000u, n));
    EXPECT_EQ(small, 1000 + skips[n]) << n;
  }
  // Landing on the limit still counts as inside. The 64-bit form moves the position even when it
  // returns false, takes a negative n as 0 and stops at INT64_MAX. The power is capped too: n =
  // 1000 gives the step of n = 43, since e to the 44 no longer fits.
  struct Case {
    int64_t position;
    int n;
    int64_t limit;
    bool inside;
    int64_t after;
  } cases[] = {
      {1000, 3, 1020, true, 1020},
      {1000, 3, 1019, false, 1020},
      {1000, -5, 5000, true, 1001},
      {INT64_MAX - 2, 3, INT64_MAX, true, INT64_MAX},
      {0, 1000, INT64_MAX, true, 4727839468229346304},
  };
  for (const auto& c : cases) {
    int64_t position = c.position;
    EXPECT_EQ(TCustomDrive::MoveToReadableArea(position, c.n, c.limit), c.inside) << c.position;
    EXPECT_EQ(position, c.after) << c.position;
  }
  // The 32-bit form takes the limit before n and leaves the position alone on failure. 0xFFFFFFF0
  // + 20 must not wrap to 4, which would look inside the limit.
  uint32_t nearEnd = 0xFFFFFFF0u;
  EXPECT_FALSE(TCustomDrive::MoveToReadableArea(nearEnd, 0xFFFFFFFFu, 3));
  EXPECT_EQ(nearEnd, 0xFFFFFFF0u);
  uint32_t beyond = 1000;
  EXPECT_FALSE(TCustomDrive::MoveToReadableArea(beyond, 1019u, 3));
  EXPECT_EQ(beyond, 1000u);
}

}  // namespace
