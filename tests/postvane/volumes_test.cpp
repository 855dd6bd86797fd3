// The volume table from mount-table text: kinds, escapes, malformed lines.
#include "postvane/volumes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plays the part of the removable-device lookup that ParseMountInfo takes: 8:16 is removable, so
// /dev/sdb in the table below differs in kind from the disks 8:1 and 8:3.
bool RemovableIs8_16(unsigned major, unsigned minor) { return major == 8 && minor == 16; }

TEST(Volumes, KindsFromTheMountTable) {
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 8:16 / /media/usb\\040stick rw - vfat /dev/sdb rw\n"
      "24 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "25 22 0:45 / /mnt/share rw - cifs //server/share rw\n"
      "26 22 0:21 / /run rw - tmpfs tmpfs rw\n"
      "27 22 0:5 / /proc rw - proc proc rw\n"
      "broken line\n"
      "28 22 8:2 / /home rw - ext4\n"
      "29 22 8:3 / /data rw master:1 propagate_from:2 - xfs /dev/sda3 rw\n";
  const std::vector<Volume> v = ParseMountInfo(text, RemovableIs8_16);
  // Nine lines give seven volumes: "broken line" and the /home line, which stops after its type,
  // are dropped, so v[6] is /data. The fields before the lone "-" vary from none to two, so the
  // type cannot be found by a fixed column.
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].kind, VolumeKind::Fixed);
  // The mount table writes a space as the octal escape \040.
  EXPECT_EQ(v[1].mountPoint, "/media/usb stick");
  EXPECT_EQ(v[1].kind, VolumeKind::Removable);
  EXPECT_EQ(v[2].kind, VolumeKind::CdRom);
  EXPECT_EQ(v[3].kind, VolumeKind::Network);
  EXPECT_EQ(v[3].source, "//server/share");
  EXPECT_EQ(v[4].kind, VolumeKind::Ram);
  EXPECT_EQ(v[5].kind, VolumeKind::Other);
  EXPECT_EQ(v[6].mountPoint, "/data");
  EXPECT_EQ(v[6].kind, VolumeKind::Fixed);
}

TEST(Volumes, VolumeOfAPath) {
  const std::vector<Volume> v =
      ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n", nullptr);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(VolumeOfPath(v, "/home/x")->mountPoint, "/home");
  // A prefix has to end at a path separator: "/home" begins "/homework" as text but does not
  // contain it.
  EXPECT_EQ(VolumeOfPath(v, "/homework")->mountPoint, "/");
  EXPECT_EQ(VolumeOfPath(v, "/")->mountPoint, "/");
  EXPECT_EQ(VolumeOfPath({}, "/"), nullptr);
}

TEST(Volumes, TheRunningSystemHasARoot) {
  const std::vector<Volume> v = MountedVolumes();
  EXPECT_NE(VolumeOfPath(v, "/"), nullptr);
}

}  // namespace
