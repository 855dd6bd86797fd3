/*
 * Opens the SCSI transport on an ordinary file in a fake system tree, which shows what works
 * without a drive. The transfer limits come from the sysfs folder given to Open, while commands go
 * to the node itself.
 */
#include "platform/sgiotransport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

TEST(SgIoTransport, LimitsFromSysfsAndFailuresWithoutADrive) {
  testsupport::TempDir dir;
  testsupport::FakeSystemTree tree(dir.Path());
  testsupport::FakeDiskOptions o;
  o.maxSectorsKb = 1280;
  const std::string node = tree.AddDevice("sr0", 1 << 20, o);
  testsupport::WriteFileText(dir.Path() + "/sys/block/sr0/queue/max_segments", "168\n");

  std::unique_ptr<SgIoTransport> t;
  ASSERT_EQ(SgIoTransport::Open(node, dir.Path() + "/sys/block/sr0", t), 0);
  ScsiCapabilitiesRecord caps;
  ASSERT_EQ(t->GetCapabilities(caps), 0);
  // The queue limit is given in KiB, so 1280 becomes 1310720 bytes.
  EXPECT_EQ(caps.MaximumTransferLength, 1280u * 1024);
  EXPECT_EQ(caps.MaximumPhysicalPages, 168u);

  // An image file is no SCSI device: the call itself fails, cleanly.
  uint8_t cdb[10] = {0x25};
  uint8_t data[8] = {};
  ScsiCommand c;
  c.cdb = cdb;
  c.cdbLength = sizeof cdb;
  c.data = data;
  c.dataLength = sizeof data;
  const ScsiResult r = t->Execute(c);
  EXPECT_NE(r.error, 0);
  EXPECT_FALSE(r.Ok());

  std::unique_ptr<SgIoTransport> none;
  EXPECT_EQ(SgIoTransport::Open(dir.File("missing"), "", none), ENOENT);
  // Opening works without a sysfs folder; only the later question for the limits fails.
  ASSERT_EQ(SgIoTransport::Open(node, "", t), 0);
  EXPECT_EQ(t->GetCapabilities(caps), ENOENT);
}

TEST(ScsiResult, SuccessNeedsEveryStatusClean) {
  // After the good row, each row sets just one field, so a check missing from Ok() shows up on its
  // own.
  struct Case { int error; uint8_t status; uint16_t host, driver; bool ok; } cases[] = {
      {0, 0, 0, 0, true}, {5, 0, 0, 0, false}, {0, 2, 0, 0, false}, {0, 0, 7, 0, false}, {0, 0, 0, 8, false},
  };
  for (const auto& c : cases) {
    ScsiResult r;
    r.error = c.error;
    r.status = c.status;
    r.hostStatus = c.host;
    r.driverStatus = c.driver;
    EXPECT_EQ(r.Ok(), c.ok);
  }
}

}  // namespace
