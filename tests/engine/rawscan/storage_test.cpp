// The compound-file reader and the document type of compound files. Files
// come from the tests' writer; olefile, an independent reader, must list the
// same root elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "core/textconv.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/storage.h"
#include "tests/engine/rawscan/support/cfbwriter.h"
#include "tests/support/testsupport.h"

namespace {

using rawscantest::CfbImage;
using rawscantest::CfbNode;
using rawscantest::CfbOptions;
using rawscantest::CfbWriter;

using testsupport::kPython;

// The names in the order the reader walks them, converted to UTF-8 for comparison. A failed open
// is recorded as a test failure but does not stop the caller.
std::vector<std::string> RootNames(const std::vector<uint8_t>& bytes) {
  TStorage storage;
  EXPECT_TRUE(storage.OpenFromMemory(bytes.data(), bytes.size()));
  std::vector<std::string> names;
  for (const TStorageElement& e : storage.EnumElements()) names.push_back(Utf16ToUtf8(e.Name));
  return names;
}

// The root's children as olefile lists them; empty when olefile is missing.
bool OlefileRootNames(const std::vector<uint8_t>& bytes, std::set<std::string>* names) {
  // Importing the module alone is the probe: a missing Python or a missing olefile both give a
  // nonzero exit code, and the caller then leaves out the comparison. A failure after this point
  // counts as a test failure.
  if (testsupport::Run({kPython, "-c", "import olefile"}) != 0) return false;
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("doc.cfb"), bytes);
  std::string out;
  const int rc = testsupport::Run(
      {kPython, "-c",
       "import olefile, sys\n"
       "ole = olefile.OleFileIO(sys.argv[1])\n"
       "for e in ole.listdir(streams=True, storages=True):\n"
       "    if len(e) == 1: print(e[0])\n",
       dir.File("doc.cfb")},
      &out);
  EXPECT_EQ(rc, 0) << out;
  std::istringstream lines(out);
  // A set drops the order, so olefile confirms which elements exist, while their order is checked
  // against the expected list.
  for (std::string line; std::getline(lines, line);) names->insert(line);
  return true;
}

struct LayoutCase {
  const char* what;
  CfbOptions options;
  // Streams directly below the root. The case with 20 has 23 directory entries, counting the root,
  // Sub and Inner; at four 128-byte entries to a 512-byte sector they need six sectors.
  size_t streams;
};

// A 512-byte FAT sector holds 128 entries and the header names up to 109 such sectors, which
// covers 13952 sectors. The padding of 109 * 128 + 10 pushes the directory past that limit.
TEST(StorageTest, ListsRootChildrenInTreeOrderAsOlefileDoes) {
  // Version 3 and 4 sectors; a directory beyond the first 109 FAT sectors,
  // reached through a DIFAT sector; a directory over several sectors.
  const LayoutCase cases[] = {
      {"version 3", {3, 0}, 3},
      {"version 4", {4, 0}, 3},
      {"directory behind the DIFAT", {3, 109 * 128 + 10}, 2},
      {"directory of several sectors", {3, 0}, 20},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CfbNode> kids;
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.streams; ++i) {
      // The names count down, Stream3 before Stream2 before Stream1, so a reader that sorted them
      // or listed them backwards would fail.
      const std::string name = "Stream" + std::to_string(c.streams - i);
      kids.push_back(CfbNode::Stream(Utf8ToUtf16(name)));
      expected.push_back(name);
    }
    // Sub must be listed although it is a storage, while its child Inner must not, since the
    // listing covers just one level.
    kids.push_back(CfbNode::Storage(u"Sub", {CfbNode::Stream(u"Inner")}));
    expected.push_back("Sub");
    const CfbImage img = CfbWriter::Build(kids, c.options);
    // Makes sure the padding really produced a DIFAT sector; without one this case would test
    // nothing beyond the plain layout.
    if (c.options.padSectors) {
      ASSERT_FALSE(img.difatSectors.empty());
    }
    EXPECT_EQ(RootNames(img.bytes), expected);
    std::set<std::string> oracle;
    if (OlefileRootNames(img.bytes, &oracle)) {
      EXPECT_EQ(oracle, std::set<std::string>(expected.begin(), expected.end()));
    }
  }
}

TEST(StorageTest, BalancedTreeIsWalkedInOrder) {
  // Root child B with left child A and right child C: the walk gives A, B, C.
  CfbImage img = CfbWriter::Build({CfbNode::Stream(u"B"), CfbNode::Stream(u"A"), CfbNode::Stream(u"C")});
  // Entries: 1 B, 2 A, 3 C. Make B's left A and right C, A without siblings.
  img.Put32(img.DirEntryOffset(1) + 0x44, 2);
  // In a directory entry, 0x44 holds the left sibling, 0x48 the right sibling and 0x4C the child.
  img.Put32(img.DirEntryOffset(1) + 0x48, 3);
  // The writer chains siblings to the right, so A still points to C. Left as it is, the walk would
  // reach C through A, before B.
  img.Put32(img.DirEntryOffset(2) + 0x48, CfbWriter::kNone);
  EXPECT_EQ(RootNames(img.bytes), (std::vector<std::string>{"A", "B", "C"}));
}

struct TypeCase {
  const char* what;
  std::vector<CfbNode> kids;
  bool found;
  std::string type;
};

// The cases fix the rules of the lookup: names match with their case, so "Contents" gives PPF and
// "CONTENTS" gives WPS; only streams directly below the root count, not storages or deeper
// streams; and when several names are known, the first one in the walk decides.
TEST(StorageTest, DocumentTypeFromRootStreams) {
  const TypeCase cases[] = {
      {"Word", {CfbNode::Stream(u"\x01" u"CompObj"), CfbNode::Stream(u"WordDocument"), CfbNode::Stream(u"1Table")}, true, "DOC"},
      {"Excel", {CfbNode::Stream(u"Workbook")}, true, "XLS"},
      {"PowerPoint", {CfbNode::Stream(u"PowerPoint Document"), CfbNode::Stream(u"Current User")}, true, "PPT"},
      {"PowerPoint 4", {CfbNode::Stream(u"PP40")}, true, "PPT"},
      {"Visio", {CfbNode::Stream(u"VisioDocument")}, true, "VSD"},
      {"Works database", {CfbNode::Stream(u"MN0")}, true, "WDB"},
      {"StarOffice", {CfbNode::Stream(u"StarCalcDocument")}, true, "VOR"},
      {"names differ in case", {CfbNode::Stream(u"Contents")}, true, "PPF"},
      {"upper-case name", {CfbNode::Stream(u"CONTENTS")}, true, "WPS"},
      {"first in the walk wins", {CfbNode::Stream(u"Workbook"), CfbNode::Stream(u"WordDocument")}, true, "XLS"},
      {"first in the walk wins, reversed", {CfbNode::Stream(u"WordDocument"), CfbNode::Stream(u"Workbook")}, true, "DOC"},
      {"a storage of a known name", {CfbNode::Storage(u"WordDocument", {CfbNode::Stream(u"x")})}, false, ""},
      {"a known stream below the root", {CfbNode::Storage(u"Sub", {CfbNode::Stream(u"Workbook")})}, false, ""},
      {"no known stream", {CfbNode::Stream(u"Book"), CfbNode::Stream(u"worddocument")}, false, ""},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CfbImage img = CfbWriter::Build(c.kids);
    // A marker value, to show that the output is left alone when no type is found.
    std::string type = "unchanged";
    EXPECT_EQ(TFileSigDataBase::GetOleDocumentType(img.bytes.data(), static_cast<int64_t>(img.bytes.size()), &type), c.found);
    EXPECT_EQ(type, c.found ? c.type : "unchanged");
  }
}

// Damage that must end in an error or in fewer elements, never in a read
// outside the data or an endless walk.
struct StorageDamageCase {
  const char* what;
  void (*damage)(CfbImage*);
  // Whether opening must succeed. Damage to the header or the root entry is refused, while damage
  // to links still opens and may shorten the listing.
  bool opens;
  size_t elements;
};

// The undamaged directory has four entries, the root and three streams, which fill exactly one
// 512-byte sector. That is why a looping directory chain or an unreachable FAT sector still leaves
// all three elements. The sibling pointing back must not list an entry twice, and a root that is
// its own child lists nothing.
TEST(StorageTest, DamagedFilesAreRejectedOrCutShort) {
  const StorageDamageCase cases[] = {
      {"wrong signature", [](CfbImage* i) { i->bytes[0] = 0; }, false, 0},
      {"wrong byte order", [](CfbImage* i) { i->Put16(0x1C, 0xFEFF); }, false, 0},
      {"sector shift of another version", [](CfbImage* i) { i->Put16(0x1E, 12); }, false, 0},
      {"no FAT sector", [](CfbImage* i) { i->Put32(0x2C, 0); }, false, 0},
      {"directory outside the data", [](CfbImage* i) { i->Put32(0x30, 0x00FFFFFF); }, false, 0},
      {"root entry of another type", [](CfbImage* i) { i->bytes[i->DirEntryOffset(0) + 0x42] = 1; }, false, 0},
      {"directory chain looping on itself",
       [](CfbImage* i) { i->Put32(i->FatEntryOffset(i->dirSectors[0]), i->dirSectors[0]); }, true, 3},
      {"sibling pointing back", [](CfbImage* i) { i->Put32(i->DirEntryOffset(3) + 0x48, 1); }, true, 3},
      {"child pointing to the root", [](CfbImage* i) { i->Put32(i->DirEntryOffset(0) + 0x4C, 0); }, true, 0},
      {"links outside the directory", [](CfbImage* i) { i->Put32(i->DirEntryOffset(1) + 0x44, 9999); }, true, 3},
      {"FAT sector number outside the data", [](CfbImage* i) { i->Put32(0x4C, 0xFFFFFFF0); }, true, 3},
      {"name length too large", [](CfbImage* i) { i->Put16(i->DirEntryOffset(1) + 0x40, 0xFFFF); }, true, 3},
      {"cut after the header", [](CfbImage* i) { i->bytes.resize(512); }, false, 0},
  };
  for (const StorageDamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built again for each case, because the damage is done in place.
    CfbImage img = CfbWriter::Build({CfbNode::Stream(u"One"), CfbNode::Stream(u"Two"), CfbNode::Stream(u"Three")});
    c.damage(&img);
    TStorage storage;
    EXPECT_EQ(storage.OpenFromMemory(img.bytes.data(), img.bytes.size()), c.opens);
    // Also checked after a failed open, where the listing has to be empty.
    EXPECT_EQ(storage.EnumElements().size(), c.elements);
  }
}

// The counts in the header cannot be used to end the walk here, since they claim a million
// sectors. The reader has to stop by itself and still find the one stream.
TEST(StorageTest, DifatChainLoopEnds) {
  CfbImage img = CfbWriter::Build({CfbNode::Stream(u"A")}, CfbOptions{3, 109 * 128 + 10});
  // The patch below changes a single DIFAT sector, so the loop is closed only if there is no
  // second one.
  ASSERT_EQ(img.difatSectors.size(), 1u);
  // The DIFAT sector names itself as the next one, and claims many more.
  img.Put32(img.SectorOffset(img.difatSectors[0]) + 127 * 4, img.difatSectors[0]);
  // 0x48 is the header's count of DIFAT sectors and 0x2C its count of FAT sectors.
  img.Put32(0x48, 1000000);
  img.Put32(0x2C, 1000000);
  TStorage storage;
  EXPECT_TRUE(storage.OpenFromMemory(img.bytes.data(), img.bytes.size()));
  EXPECT_EQ(storage.EnumElements().size(), 1u);
}

struct UsedSizeCase {
  const char* what;
  CfbOptions options;
  // Changes the file; returns the size expected (0: unknown).
  uint64_t (*change)(CfbImage* img);
};

// The used size is what separates a compound file from the data behind it. It has to be exact or
// 0; when part of the FAT cannot be read, the end is unknown even though the file still opens.
TEST(StorageTest, UsedSizeEndsAtTheLastSectorInUse) {
  const UsedSizeCase cases[] = {
      {"version 3", {3, 0}, [](CfbImage* img) { return uint64_t{img->bytes.size()}; }},
      {"version 4", {4, 0}, [](CfbImage* img) { return uint64_t{img->bytes.size()}; }},
      {"FAT sectors named in the DIFAT", {3, 109 * 128 + 10}, [](CfbImage* img) { return uint64_t{img->bytes.size()}; }},
      {"last sector free", {3, 0},
       [](CfbImage* img) {
         // Sector 0 starts after the 512-byte header, so the last sector is the number of 512-byte
         // blocks minus 2: a file of 10240 bytes has 20 blocks and ends with sector 18. Marking it
         // free must shorten the result by one sector.
         const auto last = static_cast<uint32_t>(img->bytes.size() / 512 - 2);
         img->Put32(img->FatEntryOffset(last), CfbWriter::kFree);
         return uint64_t{img->bytes.size() - 512};
       }},
      {"FAT sector outside the data", {3, 0},
       [](CfbImage* img) {
         // The first FAT sector named in the header now lies far beyond the data, so no entry can
         // tell which sectors are in use.
         img->Put32(0x4C, 0x100000);
         return uint64_t{0};
       }},
      {"more FAT sectors claimed than named", {3, 0},
       [](CfbImage* img) {
         // This small file needs one FAT sector and names one, so a count of 2 cannot be met.
         img->Put32(0x2C, 2);
         return uint64_t{0};
       }},
  };
  for (const UsedSizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CfbImage img = CfbWriter::Build({CfbNode::Stream(u"WordDocument", 9000), CfbNode::Stream(u"1Table")}, c.options);
    // Must run before the extra bytes are added, because the changes work out the expected size
    // from the current length of the file.
    const uint64_t expected = c.change(&img);
    // Bytes of the next file behind it change nothing.
    img.bytes.resize(img.bytes.size() + 3000, 0x5A);
    TStorage storage;
    ASSERT_TRUE(storage.OpenFromMemory(img.bytes.data(), img.bytes.size()));
    EXPECT_EQ(storage.UsedSize(), expected);
  }
}

// The eight bytes are the right signature with no header behind it, so the signature alone must
// not be enough. Null data of length 0 is refused as well, and neither call may touch the output.
TEST(StorageTest, EmptyOrShortDataIsNoStorage) {
  std::string type = "unchanged";
  EXPECT_FALSE(TFileSigDataBase::GetOleDocumentType(nullptr, 0, &type));
  const uint8_t few[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  EXPECT_FALSE(TFileSigDataBase::GetOleDocumentType(few, sizeof few, &type));
  EXPECT_EQ(type, "unchanged");
}

}  // namespace
