// End detection of ZIP files: ZIPs made by zip and python's zipfile, placed
// in front of random filler as a found file would be, must come out at their
// true size with their central directory's entries.
#include <gtest/gtest.h>


#include "engine/rawscan/zipfile.h"
#include "tests/engine/rawscan/support/placedimage.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::kPython;

using rawscantest::RandomBytes;

// Checks where TZipFile decides a ZIP ends and which entry names it reports. Most tests make an
// archive with a real tool, append random filler through WithZipFiller, scan it through ScanBytes
// and compare the result with the archive's own length. The tests that need the end record's
// fields, a lent buffer or the message callback drive TZipFile directly. Tests built on the zip
// tool skip themselves when it is missing.
std::vector<uint8_t> WithZipFiller(std::vector<uint8_t> data, size_t filler, unsigned seed = 7) {
  const std::vector<uint8_t> tail = RandomBytes(filler, seed);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

// Runs a python script that writes a ZIP to sys.argv[1]; returns its bytes.
std::vector<uint8_t> PythonZip(const std::string& script) {
  testsupport::TempDir dir;
  std::string out;
  // EXPECT_EQ, because the ASSERT macros can't be used in a function that returns a value. The
  // script's output is shown on failure.
  EXPECT_EQ(testsupport::Run({kPython, "-c", "import sys, zipfile\n" + script, dir.File("a.zip")}, &out), 0) << out;
  return testsupport::ReadFileBytes(dir.File("a.zip"));
}

struct ScanResult {
  bool found;
  int64_t size;
  std::vector<std::string> names;
};

ScanResult ScanBytes(std::vector<uint8_t> bytes, int64_t limit = TZipFile::kDefaultScanLimit) {
  TMemoryStream stream(std::move(bytes));
  TZipFile zip;
  zip.ScanLimit = limit;
  // A braced list is evaluated left to right, so Scan has run before TrueSize is read. Reordering
  // the fields of ScanResult would break this.
  ScanResult r{zip.Scan(stream), zip.TrueSize, {}};
  for (const auto& e : zip.Entries) r.names.push_back(e.Name);
  return r;
}

TEST(ZipFileTest, ZipToolArchiveEndsAtItsEndRecord) {
  if (!testsupport::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("a.txt"), std::string(5000, 'a'));
  testsupport::WriteFileBytes(dir.File("b.bin"), RandomBytes(70000, 1));
  std::string out;
  // -j drops the directory part, so the entries carry the bare names compared below.
  ASSERT_EQ(testsupport::Run({"zip", "-j", "-q", dir.File("x.zip"), dir.File("a.txt"), dir.File("b.bin")}, &out), 0);
  const std::vector<uint8_t> zip = testsupport::ReadFileBytes(dir.File("x.zip"));
  const ScanResult r = ScanBytes(WithZipFiller(zip, 300000));
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.size, static_cast<int64_t>(zip.size()));
  EXPECT_EQ(r.names, (std::vector<std::string>{"a.txt", "b.bin"}));
}

// With -0 the inner ZIP is stored unchanged, so its end record stands readable inside the outer
// file, ahead of after.txt. A scan that accepted the first end record it met would return too
// small a size.
TEST(ZipFileTest, StoredZipInsideZipDoesNotCutTheOuterShort) {
  if (!testsupport::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("inner.bin"), RandomBytes(20000, 2));
  testsupport::WriteFileText(dir.File("after.txt"), std::string(3000, 'z'));
  ASSERT_EQ(testsupport::Run({"zip", "-j", "-q", "-0", dir.File("inner.zip"), dir.File("inner.bin")}), 0);
  ASSERT_EQ(testsupport::Run({"zip", "-j", "-q", "-0", dir.File("outer.zip"), dir.File("inner.zip"), dir.File("after.txt")}), 0);
  const std::vector<uint8_t> outer = testsupport::ReadFileBytes(dir.File("outer.zip"));
  const ScanResult r = ScanBytes(WithZipFiller(outer, 50000));
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.size, static_cast<int64_t>(outer.size()));
  EXPECT_EQ(r.names, (std::vector<std::string>{"inner.zip", "after.txt"}));
}

TEST(ZipFileTest, OfficeDocumentEntriesComeInDirectoryOrder) {
  const std::vector<uint8_t> docx = PythonZip(
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "for n in ['[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'docProps/app.xml',\n"
      "          'word/document.xml', 'word/styles.xml', 'word/settings.xml', 'word/fontTable.xml',\n"
      "          'word/_rels/document.xml.rels']:\n"
      "    z.writestr(n, '<x/>' * 50)\n"
      "z.close()\n");
  const ScanResult r = ScanBytes(WithZipFiller(docx, 10000));
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.size, static_cast<int64_t>(docx.size()));
  ASSERT_EQ(r.names.size(), 9u);
  EXPECT_EQ(r.names.front(), "[Content_Types].xml");
  EXPECT_EQ(r.names[4], "word/document.xml");
}

TEST(ZipFileTest, CommentBelongsToTheZip) {
  const std::vector<uint8_t> zip = PythonZip(
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('a', 'x' * 4900)\n"
      "z.comment = b'0123456789'\n"
      "z.close()\n");
  TMemoryStream stream(WithZipFiller(zip, 1000));
  TZipFile zip2;
  ASSERT_TRUE(zip2.Scan(stream));
  EXPECT_EQ(zip2.TrueSize, static_cast<int64_t>(zip.size()));
  EXPECT_EQ(zip2.EndRecord.CommentLength, 10);
  EXPECT_EQ(zip2.EndRecord.Comment, "0123456789");
  // The end record is 22 fixed bytes followed by the 10-byte comment, and the ZIP ends right after
  // it.
  EXPECT_EQ(zip2.TrueSize, zip2.EndRecord.Offset + 22 + 10);
}

TEST(ZipFileTest, Zip64EndRecordsAreFollowed) {
  // zipfile writes ZIP64 end records once the entry count passes its limit;
  // lowering the limit makes a small ZIP64 file.
  const std::vector<uint8_t> zip = PythonZip(
      "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', allowZip64=True)\n"
      "for i in range(3): z.writestr('f%d' % i, 'data' * 100)\n"
      "z.close()\n");
  const std::string zip64End = "PK\x06\x06";
  // Proves that lowering the limit worked. Otherwise the test could pass on an ordinary ZIP
  // without touching the ZIP64 path.
  ASSERT_NE(std::search(zip.begin(), zip.end(), zip64End.begin(), zip64End.end()), zip.end());
  const ScanResult r = ScanBytes(WithZipFiller(zip, 5000));
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.size, static_cast<int64_t>(zip.size()));
  EXPECT_EQ(r.names, (std::vector<std::string>{"f0", "f1", "f2"}));
}

TEST(ZipFileTest, EndRecordAcrossChunkBoundaryIsFound) {
  // Chunks of 256 KiB start at offset 4 and overlap by 3 bytes. One stored
  // entry "d" costs 78 bytes of headers, so these data sizes put the end
  // record on and around the first chunk boundary.
  testsupport::TempDir dir;
  // The 78 bytes are a 30-byte local and a 46-byte central header, each with the one-letter name.
  // The first chunk covers bytes 4 to 262147, so a 4-byte signature at 262144 just fits in it. One
  // at 262145 is whole only in the next chunk, which starts there thanks to the overlap.
  const std::vector<int64_t> ends = {262144, 262145, 262146, 262147, 262148, 262149};
  std::string script =
      "import sys, zipfile\n"
      "for i, end in enumerate(int(a) for a in sys.argv[2:]):\n"
      "    z = zipfile.ZipFile('%s/%d.zip' % (sys.argv[1], i), 'w')\n"
      "    z.writestr('d', b'P' * (end - 78))\n"
      "    z.close()\n";
  // After -c, sys.argv[1] is the directory and the rest are the end offsets, so one python run
  // writes all the files.
  std::vector<std::string> argv = {kPython, "-c", script, dir.Path()};
  for (int64_t e : ends) argv.push_back(std::to_string(e));
  ASSERT_EQ(testsupport::Run(argv), 0);
  for (size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(ends[i]);
    const std::vector<uint8_t> zip = testsupport::ReadFileBytes(dir.File(std::to_string(i) + ".zip"));
    // Confirms that the end record starts at the intended offset. If the header sizes differed,
    // the boundary would go untested.
    ASSERT_EQ(static_cast<int64_t>(zip.size()) - 22, ends[i]);
    const ScanResult r = ScanBytes(WithZipFiller(zip, 70000));
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.size, static_cast<int64_t>(zip.size()));
  }
}

TEST(ZipFileTest, NoSizeWithoutAUsableEndRecord) {
  // The file is 30100 bytes long: 30000 of data, 78 of headers and a 22-byte end record. Its
  // directory starts at 30031, between the two scan limits tried below.
  const std::vector<uint8_t> zip = PythonZip(
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('a', 'a' * 30000)\n"
      "z.close()\n");
  // Cut before the end record.
  EXPECT_FALSE(ScanBytes(std::vector<uint8_t>(zip.begin(), zip.end() - 10)).found);
  // A directory that lies beyond the scan limit.
  EXPECT_FALSE(ScanBytes(zip, 20000).found);
  // The counterpart to the case above: the same bytes are found once the limit lies past the end,
  // so the limit alone made the difference.
  EXPECT_TRUE(ScanBytes(zip, 40000).found);
  // Not starting with a local header.
  std::vector<uint8_t> moved = zip;
  moved[0] = 'X';
  EXPECT_FALSE(ScanBytes(moved).found);
  // A 40-byte file and an empty one.
  EXPECT_FALSE(ScanBytes(std::vector<uint8_t>(zip.begin(), zip.begin() + 40)).found);
  EXPECT_FALSE(ScanBytes({}).found);
  // An end record whose directory does not end at it.
  std::vector<uint8_t> wrong = zip;
  // Offset 16 in the end record is the low byte of the directory's offset. Flipping its lowest bit
  // turns 30031 into 30030, so the 47-byte directory would end one byte before the end record.
  wrong[wrong.size() - 22 + 16] ^= 1;
  EXPECT_FALSE(ScanBytes(wrong).found);
}

TEST(ZipFileTest, CommentCutOffByTheEndOfDataEndsThere) {
  std::vector<uint8_t> zip = PythonZip(
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('a', 'x')\n"
      "z.comment = b'c' * 100\n"
      "z.close()\n");
  // Leaves 40 of the comment's 100 bytes while the length field still says 100. No filler is
  // added, because the size must come from where the data stops.
  zip.resize(zip.size() - 60);
  const ScanResult r = ScanBytes(zip);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.size, static_cast<int64_t>(zip.size()));
}

TEST(ZipFileTest, LentBufferAndMessagePump) {
  const std::vector<uint8_t> zip = PythonZip(
      "import random\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('r', random.Random(3).randbytes(600000))\n"
      "z.close()\n");
  // Declared before the scanner that gets a raw pointer to it, so it outlives that scanner.
  std::vector<uint8_t> buffer(16 * 1024 * 1024);
  TMemoryStream stream(zip);
  TZipFile scan;
  scan.SetBuffer(buffer.data(), buffer.size());
  int pumps = 0;
  scan.ProcessMessages = [&] { ++pumps; };
  ASSERT_TRUE(scan.Scan(stream));
  EXPECT_EQ(scan.TrueSize, static_cast<int64_t>(zip.size()));
  // The ZIP is 600100 bytes long, and two chunks of 256 KiB cover only 524288, so reading it takes
  // at least three.
  EXPECT_GE(pumps, 3);
}

}  // namespace
