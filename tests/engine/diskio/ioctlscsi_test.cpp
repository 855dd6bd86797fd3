/*
 * Exercises TIoctlScsi against a simulated optical drive: the bytes of its command blocks, how a
 * long read is cut into commands, and what the caller is left with when a command fails. The
 * fixture gives the object its page buffer and then its transport, and the tests compare the
 * drive's own record of commands with the expected ones. Messages are checked through a log
 * capture whose lines pile up until a test clears them. Where an adapter limit matters, it is set
 * on the drive first and then taken over by adjustSCSIBufToDeviceCapabilities, before the read.
 */
#include "engine/diskio/ioctlscsi.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/strformat.h"
#include "engine/diskio/simulatedcd.h"
#include "platform/pagebuffer.h"
#include "tests/engine/diskio/diskiotestutil.h"

namespace {

using diskiotest::LogCapture;
using Bytes = std::vector<uint8_t>;

// Turns a fixed-size command block into a vector, so that 10-byte and 12-byte blocks fit one table
// and compare directly with the commands the drive recorded.
template <size_t N>
Bytes V(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

TEST(IoctlScsiCdb, CommandBlocks) {
  // Numbers go in with the most significant byte first: the TOC length 804 is 0x0324 and 1104 is
  // 0x0450, both in bytes 7 and 8. READ CD has only three length bytes, so 0x00050607 appears as
  // 5, 6, 7.
  struct Case { Bytes got, want; } cases[] = {
      {V(TIoctlScsi::Read12Cdb(0x01020304, 0x0A0B0C0D)), {0xA8, 0, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0}},
      {V(TIoctlScsi::ReadCdCdb(0x01020304, 0x00050607)), {0xBE, 0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0, 0}},
      {V(TIoctlScsi::ReadTocCdb(0, 804)), {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}},
      {V(TIoctlScsi::ReadTocCdb(2, 1104)), {0x43, 0, 2, 0, 0, 0, 0, 0x04, 0x50, 0}},
      {V(TIoctlScsi::ReadCapacityCdb()), {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(IoctlScsiBuffer, SetAlignedDataBufRefusesBadSizes) {
  LogCapture log;
  PageBuffer page;
  ASSERT_EQ(page.Allocate(0x200000), 0);
  // 2000000 leaves 1152 when divided by 4096, so it is refused. Zero leaves no remainder and is
  // refused all the same, as is a null buffer with a good size.
  struct Case { uint8_t* buf; uint32_t size; bool ok; } cases[] = {
      {page.Data(), 0x200000, true}, {page.Data(), 8192, true}, {page.Data(), 2000000, false},
      {page.Data(), 0, false},       {nullptr, 4096, false},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that a refused call must show a null DataBuffer and cannot
    // show the pointer of the case before.
    TIoctlScsi scsi;
    log.lines.clear();
    EXPECT_EQ(scsi.SetAlignedDataBuf(c.buf, c.size), c.ok) << c.size;
    EXPECT_TRUE(log.Has("TIoctlScsi.SetAlignedDataBuf: buf="));
    // The error line has to appear exactly when the call is refused, while the line checked above
    // is due in both outcomes.
    EXPECT_EQ(log.Has("TIoctlScsi.SetAlignedDataBuf: error - bufsize mod 4096<>0 or buf=nil"), !c.ok);
    EXPECT_EQ(scsi.DataBuffer, c.ok ? c.buf : nullptr);
  }
}

// A simulated disc with one data track of patterned sectors and one audio
// track, read through a TIoctlScsi with a 2 MiB buffer.
class IoctlScsiReadTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kDataSectors = 3000;
  void SetUp() override {
    ASSERT_EQ(page.Allocate(0x200000), 0);
    image = dir.File("track.bin");
    // The pattern depends on the byte offset, so a read from sector n must match the pattern from
    // n * 2048 on.
    diskiotest::WritePatternFile(image, uint64_t{kDataSectors} * 2048);
    ASSERT_TRUE(drive.AddDataTrack(image));
    drive.AddAudioTrack(2000);
    ASSERT_TRUE(scsi.SetAlignedDataBuf(page.Data(), 0x200000));
    scsi.SetDeviceHandle(&drive);
  }
  // The block counts of the commands sent so far.
  std::vector<uint32_t> Chunks() const {
    std::vector<uint32_t> v;
    for (const auto& c : drive.Commands()) {
      // READ(12) keeps its block count in bytes 6 to 9, READ CD in bytes 6 to 8. Other commands
      // add no entry, so positions here agree with positions in the command list only while
      // nothing but reads has been sent.
      if (c[0] == 0xA8) v.push_back((uint32_t{c[6]} << 24) | (uint32_t{c[7]} << 16) | (uint32_t{c[8]} << 8) | c[9]);
      if (c[0] == 0xBE) v.push_back((uint32_t{c[6]} << 16) | (uint32_t{c[7]} << 8) | c[8]);
    }
    return v;
  }
  testsupport::TempDir dir;
  std::string image;
  PageBuffer page;
  SimulatedCdTransport drive;
  TIoctlScsi scsi;
  LogCapture log;
};

TEST_F(IoctlScsiReadTest, SplitsTransfersAtTheBufferAndAdapterLimits) {
  struct Case {
    uint32_t maxTransfer;  // 0: the adapter does not tell
    bool audio;
    uint32_t count;
    // Blocks per command are the smaller of buffer and adapter limit divided by the block size,
    // rounded down: 65536 / 2048 = 32, 65536 / 2352 = 27, 130048 / 2048 = 63, and with the whole 2
    // MiB buffer 2097152 / 2352 = 891. The last entry is what remains.
    std::vector<uint32_t> chunks;
  } cases[] = {
      {65536, false, 100, {32, 32, 32, 4}},
      {65536, true, 60, {27, 27, 6}},
      {0, false, 2000, {1024, 976}},
      {0, true, 1000, {891, 109}},
      {1280 * 1024, false, 1500, {640, 640, 220}},
      {130048, false, 64, {63, 1}},  // a limit that is no multiple of the block
  };
  for (const auto& c : cases) {
    drive.SetMaxTransferLength(c.maxTransfer);
    // Must also enlarge the transfer size again: the third case expects 1024 blocks per command
    // although the two before it ran with a limit of 65536.
    scsi.adjustSCSIBufToDeviceCapabilities();
    const uint32_t start = c.audio ? drive.TrackStart(1) + 10 : 7;
    const uint32_t size = c.audio ? 2352 : 2048;
    Bytes out(size_t{c.count} * size);
    const size_t before = drive.Commands().size();
    const bool ok = c.audio ? scsi.readAudioCDSectors(out.data(), start, c.count) : scsi.readSectors(out.data(), start, c.count);
    ASSERT_TRUE(ok) << log.All();
    auto chunks = Chunks();
    // Drops the commands of earlier cases. The command count serves as an index here because each
    // recorded command is a read and so has one entry in Chunks().
    chunks.erase(chunks.begin(), chunks.begin() + static_cast<long>(before));
    EXPECT_EQ(chunks, c.chunks) << c.maxTransfer;
    if (c.audio) {
      Bytes want(2352);
      // Samples one sector in 97. With 1000 sectors the last sample is 970, which lies in the
      // second command, as that one starts at 891.
      for (uint32_t i = 0; i < c.count; i += 97) {
        drive.AudioSector(start + i, want.data());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + size_t{i} * 2352)) << i;
      }
    } else {
      EXPECT_EQ(out, diskiotest::Pattern(uint64_t{start} * 2048, out.size()));
    }
  }
  EXPECT_TRUE(log.Has("TIoctlScsi.adjustSCSIBufToDeviceCapabilities: result=1, caps.MaximumTransferLength=65536"));
  EXPECT_TRUE(log.Has("TIoctlScsi.adjustSCSIBufToDeviceCapabilities: resized aligneddataSize to 65536"));
  EXPECT_TRUE(log.Has("TIoctlScsi.adjustSCSIBufToDeviceCapabilities: result=0"));
}

TEST_F(IoctlScsiReadTest, CommandAddressesAdvance) {
  drive.SetMaxTransferLength(65536);
  scsi.adjustSCSIBufToDeviceCapabilities();
  Bytes out(70 * 2048);
  ASSERT_TRUE(scsi.readSectors(out.data(), 1000, 70));
  const auto& cmds = drive.Commands();
  ASSERT_EQ(cmds.size(), 3u);
  // The start address moves on by the blocks already read, 1000, 1032, 1064, and the last command
  // asks only for the 6 that are left of 70.
  const Bytes want[] = {V(TIoctlScsi::Read12Cdb(1000, 32)), V(TIoctlScsi::Read12Cdb(1032, 32)),
                        V(TIoctlScsi::Read12Cdb(1064, 6))};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cmds[i], want[i]);
}

TEST_F(IoctlScsiReadTest, FailureHalfWayStopsTheTransfer) {
  drive.SetMaxTransferLength(65536);
  scsi.adjustSCSIBufToDeviceCapabilities();
  // Sector 80 lies in the third command, which covers 64 to 95. Two commands therefore deliver 64
  // sectors and the third fails as a whole.
  drive.FailAt(80);
  Bytes out(200 * 2048, 0xEE);
  EXPECT_FALSE(scsi.readSectors(out.data(), 0, 200));
  EXPECT_EQ(Chunks(), (std::vector<uint32_t>{32, 32, 32}));  // nothing after the failed command
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 64 * 2048, diskiotest::Pattern(0, 64 * 2048).begin()));
  // The fill byte survives at the start of sector 64, so the failed command has left this part of
  // the caller's buffer alone.
  EXPECT_EQ(out[64 * 2048], 0xEE);
  EXPECT_TRUE(log.Has("TIoctlScsi.readSectors: read error at startsec=64, transfer=32, sptdwb.sptd.ScsiStatus=2, "
                      "sensebuf=70 00 03 00 00 00 00 0A 00 00 00 00 11 00"))
      << log.All();
  EXPECT_EQ(scsi.LastResult().SenseKey(), 3);
}

TEST_F(IoctlScsiReadTest, FailuresOfEveryKindReturnFalse) {
  Bytes out(2352 * 4);
  // READ(12) on an audio track: CHECK CONDITION, illegal mode for this track.
  EXPECT_FALSE(scsi.readSectors(out.data(), drive.TrackStart(1), 1));
  EXPECT_EQ(scsi.LastResult().Asc(), 0x64);
  // Beyond the disc.
  EXPECT_FALSE(scsi.readAudioCDSectors(out.data(), drive.LastSector(), 2));
  EXPECT_EQ(scsi.LastResult().Asc(), 0x21);
  // Raw read of data sectors comes back short (2048 bytes each): a failure.
  EXPECT_FALSE(scsi.readAudioCDSectors(out.data(), 0, 2));
  // Two raw blocks ask for 4704 bytes and 4096 arrive, which gives the residual of 608.
  EXPECT_TRUE(log.Has("TIoctlScsi.readAudioCDSectors: pass-through error=0, host_status=0, driver_status=0, residual=608"));
  // An adapter limit below one audio block: no command at all, no endless loop.
  drive.SetMaxTransferLength(2048);
  scsi.adjustSCSIBufToDeviceCapabilities();
  const size_t before = drive.Commands().size();
  EXPECT_FALSE(scsi.readAudioCDSectors(out.data(), drive.TrackStart(1), 1));
  EXPECT_EQ(drive.Commands().size(), before);
  // A vanished drive.
  drive.Disconnect();
  EXPECT_FALSE(scsi.readSectors(out.data(), 0, 1));
  EXPECT_TRUE(log.Has("TIoctlScsi.readSectors: pass-through error=19"));
  // No transport, no buffer.
  TIoctlScsi bare;
  // This object has neither transport nor buffer; after the next line it has a transport but still
  // no buffer, and must fail as well.
  EXPECT_FALSE(bare.readSectors(out.data(), 0, 1));
  bare.SetDeviceHandle(&drive);
  EXPECT_FALSE(bare.readAudioCDSectors(out.data(), 0, 1));
  uint32_t lba = 0, len = 0;
  EXPECT_FALSE(TIoctlScsi().readCapacity(lba, len));
  EXPECT_FALSE(TIoctlScsi().readTOC(out.data()));
}

TEST_F(IoctlScsiReadTest, TocFailureLeavesTheBufferZeroed) {
  // Filled with 0xFF so that the zeros expected after the failure can only have been written by
  // readTOC.
  Bytes toc(804, 0xFF);
  drive.SignalMediaChange();
  EXPECT_FALSE(scsi.readTOC(toc.data()));
  EXPECT_EQ(toc, Bytes(804, 0));
  EXPECT_TRUE(log.Has("TIoctlScsi.readTOC: result=0, status=1, sptdwb.sptd.ScsiStatus=2"));
  EXPECT_TRUE(log.Has("TIoctlScsi.readTOC: sensebuf=70 00 06 00 00 00 00 0A 00 00 00 00 28 00"));
  // The change was reported once; the next request succeeds.
  EXPECT_TRUE(scsi.readTOC(toc.data()));
  EXPECT_TRUE(log.Has("TIoctlScsi.readTOC: result=1, status=1, sptdwb.sptd.ScsiStatus=0"));
}

TEST_F(IoctlScsiReadTest, ReadCapacity) {
  uint32_t lba = 0, len = 0;
  ASSERT_TRUE(scsi.readCapacity(lba, len));
  // READ CAPACITY returns the last address and not the number of sectors, hence the 1 taken off:
  // 4999 for 5000 sectors.
  EXPECT_EQ(lba, kDataSectors + 2000 - 1);
  EXPECT_EQ(len, 2048u);
  EXPECT_TRUE(log.Has(StrFormat("TIoctlScsi.readCapacity: result=1, lba=%u, blocklen=2048", lba)));
  EXPECT_EQ(drive.Commands().back(), V(TIoctlScsi::ReadCapacityCdb()));
}

// A transport that throws: the command counts as failed.
class ThrowingTransport : public ScsiTransport {
 public:
  ScsiResult Execute(const ScsiCommand&) override { throw std::runtime_error("adapter gone"); }
  int GetCapabilities(ScsiCapabilitiesRecord&) override { throw std::runtime_error("adapter gone"); }
};

TEST_F(IoctlScsiReadTest, AnExceptionIsAFailure) {
  ThrowingTransport t;
  scsi.SetDeviceHandle(&t);
  // GetCapabilities throws here, and the exception has to be caught inside this call, or the test
  // would end before it reaches the read.
  scsi.adjustSCSIBufToDeviceCapabilities();
  Bytes out(2048);
  EXPECT_FALSE(scsi.readSectors(out.data(), 0, 1));
  EXPECT_TRUE(log.Has("EXCEPTION occured adapter gone"));
}

}  // namespace
