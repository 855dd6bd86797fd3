// Sorting, indexing and matching of signatures: the rules of the index, the
// size rules, a comparison with a plain linear search, the program's own
// database, and the headers of real files made by outside tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/rawscan/filesigdatabase.h"
#include "tests/engine/rawscan/support/cfbwriter.h"
#include "tests/engine/rawscan/support/documentfixtures.h"
#include "tests/engine/rawscan/support/placedimage.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "tools/sigdb/sigdbwriter.h"

namespace {

using testsupport::kPython;

// Takes the bytes as a std::string, so zero bytes survive when the caller gives an explicit
// length, as the TIFF patterns do. An empty string makes a pattern without bytes, which stands for
// a missing pattern 1 in the last match case.
TFileSigPattern P(int32_t offset, const std::string& bytes) {
  return TFileSigPattern{std::vector<uint8_t>(bytes.begin(), bytes.end()), offset};
}

// Fills the pattern slots from the first one on; the rest keep their defaults and so count as
// absent. The index isn't checked here, so callers must pass no more patterns than the array has
// slots. The tests use up to three.
TFileSig PatternSig(const std::string& ext, std::vector<TFileSigPattern> patterns) {
  TFileSig s;
  s.Extension = ext;
  for (size_t i = 0; i < patterns.size(); ++i) s.Patterns[i] = patterns[i];
  return s;
}

// Works on a copy, so a case table can wrap it around PatternSig. The expected size is field *
// multiplier + addend: the 16-bit case reads 0x0102 = 258, giving 258 * 512 + 3 = 132099.
TFileSig Sized(TFileSig s, int32_t width, int32_t offset, int32_t multiplier, int32_t addend) {
  s.SizeFieldWidth = width;
  s.SizeFieldOffset = offset;
  s.SizeMultiplier = multiplier;
  s.SizeAddend = addend;
  return s;
}

using rawscantest::RandomBytes;

using rawscantest::Bytes;

// Match works from the index and not from the bare list, so SortAndIndex must follow each change
// to Signatures.
void Index(TFileSigDataBase* db, std::vector<TFileSig> sigs) {
  db->Clear();
  db->Signatures = std::move(sigs);
  db->SortAndIndex();
}

// One lookup in a database of its own. The size is what Match has to write, which is 0 when
// nothing matches or no size can be worked out.
struct MatchCase {
  const char* what;
  std::vector<TFileSig> sigs;
  std::vector<uint8_t> data;
  std::string ext;  // empty: no match
  int64_t size;
};

TEST(FileSigMatchTest, IndexRulesAndSizeRules) {
  // The size field holds F0 FF FF FF, little-endian 0xFFFFFFF0. Read as unsigned, the result is
  // 4294967288 after adding 8; read as signed it would be -16 + 8 = -8, and a negative result
  // counts as 0.
  const std::string riff = std::string("RIFF\xF0\xFF\xFF\xFF", 8) + "WAVE";
  // Two size cases look alike but differ. An unsupported width reads as 0 and still gets its
  // addend, so 0 * 7 + 100 = 100. A 4-byte field at offset 2 of 3 bytes doesn't fit, so the whole
  // result is 0 and the addend isn't used.
  const MatchCase cases[] = {
      {"a later first position is tried first", {PatternSig("A", {P(0, "AB")}), PatternSig("B", {P(8, "XY")})},
       Bytes("ABcdefghXY"), "B", 0},
      {"only the signature whose bytes are there", {PatternSig("A", {P(0, "AB")}), PatternSig("B", {P(8, "XY")})},
       Bytes("ABcdefghXZ"), "A", 0},
      {"a pattern past the end of the data", {PatternSig("Z", {P(0, "PK"), P(20, "xx")})}, Bytes("PK3456789"), "", 0},
      {"a shorter signature wins over one it is a prefix of",
       {PatternSig("CR2", {P(0, std::string("II*\0\x10\0\0\0CR", 10))}),
        PatternSig("TIF", {P(0, std::string("II*\0", 4))})},
       Bytes(std::string("II*\0\x10\0\0\0CR", 10)), "TIF", 0},
      {"equal signatures keep their order", {PatternSig("FIRST", {P(0, "ab")}), PatternSig("SECOND", {P(0, "ab")})},
       Bytes("abc"), "FIRST", 0},
      {"the walk goes on past a signature whose later pattern fails",
       {PatternSig("W1", {P(0, "RIFF"), P(8, "AVI ")}), PatternSig("W2", {P(0, "RIFF"), P(8, "WAVE")})}, Bytes(riff),
       "W2", 0},
      {"patterns 2 and 3 must match too", {PatternSig("T", {P(0, "a"), P(2, "c"), P(4, "e")})}, Bytes("abcdX"), "", 0},
      {"unsigned 32-bit size field", {Sized(PatternSig("WAV", {P(0, "RIFF")}), 4, 4, 1, 8)}, Bytes(riff), "WAV",
       0xFFFFFFF0LL + 8},
      {"16-bit size field", {Sized(PatternSig("S", {P(0, "S")}), 2, 1, 512, 3)}, Bytes("S\x02\x01"), "S",
       0x0102 * 512 + 3},
      {"64-bit size field", {Sized(PatternSig("S", {P(0, "S")}), 8, 1, 1, 0)},
       std::vector<uint8_t>{'S', 0, 0, 0, 0, 1, 0, 0, 0}, "S", 1LL << 32},
      {"width 3 reads as 0", {Sized(PatternSig("S", {P(0, "S")}), 3, 1, 7, 100)}, Bytes("S\x09\x09\x09"), "S", 100},
      {"field outside the data", {Sized(PatternSig("S", {P(0, "S")}), 4, 2, 1, 100)}, Bytes("S\x01\x02"), "S", 0},
      {"negative result", {Sized(PatternSig("S", {P(0, "S")}), 1, 1, 1, -100)}, Bytes("S\x10"), "S", 0},
      {"no size rule", {Sized(PatternSig("S", {P(0, "S")}), 0, 1, 1, 100)}, Bytes("S\x10"), "S", 0},
      {"no data", {PatternSig("A", {P(0, "A")})}, {}, "", 0},
      {"a signature without patterns", {PatternSig("N", {}), PatternSig("A", {P(0, "a")})}, Bytes("a"), "A", 0},
      {"a signature without pattern 1 never matches", {PatternSig("N", {P(0, ""), P(0, "a")})}, Bytes("a"), "", 0},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFileSigDataBase db;
    Index(&db, c.sigs);
    // Starting from -1 shows that Match writes the size itself, even when it finds nothing.
    int64_t size = -1;
    const TFileSig* hit = db.Match(c.data.data(), c.data.size(), &size);
    EXPECT_EQ(hit ? hit->Extension : "", c.ext);
    EXPECT_EQ(size, c.size);
  }
}

// The oracle is the first entry of the sorted list whose own Matches accepts the data. The index
// may only speed this up, never change the answer.
TEST(FileSigMatchTest, SameResultAsALinearSearchOfTheSortedList) {
  // Small alphabets and offsets give many shared bytes, runs and overlaps.
  std::mt19937 rng(2024);
  for (int round = 0; round < 40; ++round) {
    std::vector<TFileSig> sigs;
    for (int i = 0; i < 60; ++i) {
      TFileSig s;
      s.Extension = "E" + std::to_string(i);
      const int patterns = 1 + static_cast<int>(rng() % 3);
      for (int p = 0; p < patterns; ++p) {
        std::string bytes;
        // The length, 1 to 3, is drawn once in the loop's initialiser; each pass then draws one
        // letter from a to c.
        for (size_t n = 1 + rng() % 3; n > 0; --n) bytes += static_cast<char>('a' + rng() % 3);
        s.Patterns[static_cast<size_t>(p)] = P(static_cast<int32_t>(rng() % 12), bytes);
      }
      sigs.push_back(s);
    }
    TFileSigDataBase db;
    Index(&db, sigs);
    for (int probe = 0; probe < 200; ++probe) {
      // Patterns start at 0 to 11 and can need up to 14 bytes, while the data has 1 to 16, so many
      // probes also test patterns that run past the end.
      std::vector<uint8_t> data(1 + rng() % 16);
      for (auto& b : data) b = static_cast<uint8_t>('a' + rng() % 3);
      const TFileSig* expected = nullptr;
      for (const TFileSig& s : db.Signatures)
        if (s.Matches(data.data(), data.size())) {
          expected = &s;
          break;
        }
      // Compares addresses, not extensions, so a wrong choice between two signatures with equal
      // patterns shows up too. The pointers stay valid because the list isn't changed after
      // indexing.
      ASSERT_EQ(db.Match(data.data(), data.size(), nullptr), expected) << "round " << round;
    }
  }
}

TEST(FileSigMatchTest, IndexKeepsThe512SmallestFirstPositions) {
  testsupport::LogCapture log;
  std::vector<TFileSig> sigs;
  // Positions 0 to 512 make 513 groups, one more than the index holds. The largest position has to
  // go, and its signature leaves the list as well.
  for (int32_t pos = 0; pos <= 512; ++pos) sigs.push_back(PatternSig("P" + std::to_string(pos), {P(pos, "q")}));
  TFileSigDataBase db;
  Index(&db, sigs);
  EXPECT_EQ(db.GroupCount(), 512);
  EXPECT_EQ(db.Signatures.size(), 512u);
  EXPECT_TRUE(log.Count("signature P512 at position 512 dropped") == 1);
  // With 600 bytes, position 512 lies inside the data. The failed match further down is therefore
  // due to the dropped signature and not to short data.
  std::vector<uint8_t> data(600, 'x');
  data[0] = 'q';
  const TFileSig* hit = db.Match(data.data(), data.size(), nullptr);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Extension, "P0");
  data[0] = 'x';
  data[512] = 'q';
  EXPECT_EQ(db.Match(data.data(), data.size(), nullptr), nullptr);
  // The index's groups are sorted by position, from the largest down.
  EXPECT_EQ(db.Groups[0].Position, 511);
  EXPECT_EQ(db.Groups[511].Position, 0);
  // The group for position 0 holds only P0. Looking up its first byte gives FirstIndex plus one,
  // not FirstIndex itself.
  EXPECT_EQ(db.Groups[511].ByteTable->Find('q'), db.Groups[511].FirstIndex + 1);
}

TEST(FileSigMatchTest, ReloadLeavesNoStaleIndex) {
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  testsupport::TempDir dir;
  sigdbwriter::TSigDBBuilder one;
  one.AddSignature(PatternSig("ONE", {P(0, "1")}));
  testsupport::WriteFileBytes(dir.File("one.db"), one.Bytes());
  TFileSigDataBase db;
  Index(&db, {PatternSig("A", {P(0, "1")}), PatternSig("B", {P(0, "2")}), PatternSig("C", {P(4, "3")})});
  db.FileName = dir.File("one.db");
  ASSERT_EQ(db.Reload(), TFileSigLoadResult::Loaded);
  // These bytes fit the old signatures B (2 at offset 0) and C (3 at offset 4) but not ONE. A hit
  // would mean that the index from before the reload is still in use.
  const uint8_t data[8] = {'2', 0, 0, 0, '3', 0, 0, 0};
  EXPECT_EQ(db.Match(data, sizeof data, nullptr), nullptr);
  // Reload fills the list only; the new signature can be found once the index is built again.
  db.SortAndIndex();
  EXPECT_EQ(db.Match(reinterpret_cast<const uint8_t*>("1"), 1, nullptr)->Extension, "ONE");
}

// The program's own database, as the build puts it into the program folder.
class ShippedDatabaseTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on a loaded and
  // indexed database.
  void SetUp() override {
    db.FileName = std::string(TEST_APP_DIR) + "/filesig.db";
    ASSERT_EQ(db.Reload(), TFileSigLoadResult::Loaded);
    db.SortAndIndex();
  }
  std::string MatchExtension(const std::vector<uint8_t>& data, int64_t* size = nullptr) const {
    const TFileSig* hit = db.Match(data.data(), data.size(), size);
    return hit ? hit->Extension : "";
  }
  // Catches what loading and indexing log in SetUp, which lets a test require that the shipped
  // database causes no log lines.
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  TFileSigDataBase db;
};

TEST_F(ShippedDatabaseTest, HoldsTheTypesTheProgramNeeds) {
  std::set<std::string> extensions;
  for (const TFileSig& s : db.Signatures) extensions.insert(s.Extension);
  EXPECT_GE(extensions.size(), 100u);
  for (const char* ext : {"JPG", "AVI", "MPG", "ZIP", "MOF", "CRW", "X3F", "TIF", "RAF"})
    EXPECT_TRUE(extensions.count(ext)) << ext;
  // Each distinct first position makes a group that a lookup may have to try, so this bound keeps
  // the cost per sector low.
  EXPECT_LE(db.GroupCount(), 16);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(ShippedDatabaseTest, EverySignatureCanBeReached) {
  // Data holding a signature's own patterns in random surroundings must be
  // reported as that signature: no signature hides another.
  for (size_t i = 0; i < db.Signatures.size(); ++i) {
    const TFileSig& sig = db.Signatures[i];
    // The extra 4096 bytes leave room for the pattern that starts at the last position, since the
    // copy below checks no bounds.
    std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(sig.LastPosition()) + 4096, static_cast<unsigned>(i));
    for (const TFileSigPattern& p : sig.Patterns)
      if (p.Present()) std::copy(p.Bytes.begin(), p.Bytes.end(), data.begin() + p.Offset);
    EXPECT_EQ(db.Match(data.data(), data.size(), nullptr), &sig) << sig.Extension << " " << sig.Description;
  }
}

TEST_F(ShippedDatabaseTest, RandomDataMatchesRarely) {
  const std::vector<uint8_t> data = RandomBytes(8 << 20, 99);
  int hits = 0;
  // 8 MiB give 16384 sector starts. Each lookup gets all the data that is left, so patterns beyond
  // the first 512 bytes can match too.
  for (size_t off = 0; off + 512 <= data.size(); off += 512)
    if (db.Match(data.data() + off, data.size() - off, nullptr)) ++hits;
  EXPECT_LE(hits, 4);
}

// Real files made by outside tools at test time, matched in front of random
// filler as they would lie on a disk.
struct RealFile {
  const char* name;
  // "%i" is the shared input TIFF and is replaced only as a whole argument, while "%o" may also
  // stand inside one, as in "BMP3:%o".
  std::vector<std::string> make;  // argv; "%o" is the output file
  const char* ext;
  // True if the header states the file's length, so Match must return it exactly; otherwise the
  // size must be 0.
  bool sizeFromHeader;
};

TEST_F(ShippedDatabaseTest, RealFileHeaders) {
  const std::string py = kPython;
  const RealFile files[] = {
      {"a.jpg", {"convert", "-size", "32x24", "gradient:red-blue", "%o"}, "JPG", false},
      {"a.png", {"convert", "-size", "32x24", "gradient:red-blue", "%o"}, "PNG", false},
      {"a.gif", {"convert", "-size", "32x24", "gradient:red-blue", "%o"}, "GIF", false},
      {"a.bmp", {"convert", "-size", "32x24", "gradient:red-blue", "%o"}, "BMP", true},
      {"b.bmp", {"convert", "-size", "32x24", "gradient:red-blue", "BMP3:%o"}, "BMP", true},
      {"a.tif", {"convert", "-size", "32x24", "gradient:red-blue", "%o"}, "TIF", false},
      {"b.tif", {"tiffcp", "-B", "%i", "%o"}, "TIF", false},
      {"a.zip", {"zip", "-q", "-j", "%o", "%i"}, "ZIP", false},
      {"a.docx", {py, "-c",
                  "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                  "for n in ['[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'word/document.xml']:\n"
                  "    z.writestr(n, '<x/>')\n",
                  "%o"},
       "ZIP", false},
      {"a.wav", {py, "-c",
                 "import sys, wave\n"
                 "w = wave.open(sys.argv[1], 'wb')\n"
                 "w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                 "w.writeframes(b'\\x01\\x02' * 3000)\n"
                 "w.close()\n",
                 "%o"},
       "WAV", true},
      {"a.tar", {py, "-c", "import sys, tarfile\nt = tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT)\nt.add(sys.argv[2], 'x.tif')\nt.close()\n", "%o", "%i"},
       "TAR", false},
      {"a.gz", {py, "-c", "import sys, gzip\nopen(sys.argv[1], 'wb').write(gzip.compress(b'data' * 100))\n", "%o"},
       "GZ", false},
      {"a.bz2", {py, "-c", "import sys, bz2\nopen(sys.argv[1], 'wb').write(bz2.compress(b'data' * 100))\n", "%o"},
       "BZ2", false},
  };
  testsupport::TempDir dir;
  const std::string input = dir.File("input.tif");
  // Without convert there is no input file for the other tools, so the whole test is skipped. Any
  // other missing tool only drops its own row.
  if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "imagemagick is not installed";
  ASSERT_EQ(testsupport::Run({"convert", "-size", "8x8", "xc:red", input}), 0);
  for (const RealFile& f : files) {
    SCOPED_TRACE(f.name);
    if (!testsupport::HaveProgram(f.make[0])) continue;
    std::vector<std::string> argv = f.make;
    for (auto& a : argv) {
      const size_t at = a.find("%o");
      if (at != std::string::npos) a.replace(at, 2, dir.File(f.name));
      if (a == "%i") a = input;
    }
    std::string out;
    ASSERT_EQ(testsupport::Run(argv, &out), 0) << out;
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.File(f.name));
    // Taken before the filler is added, so a right size can only come from the header. The WAV has
    // 44 header bytes and 6000 data bytes: its RIFF field says 6036, and 8 more make 6044.
    const size_t fileSize = bytes.size();
    const std::vector<uint8_t> filler = RandomBytes(65536, 5);
    bytes.insert(bytes.end(), filler.begin(), filler.end());
    int64_t size = -1;
    EXPECT_EQ(MatchExtension(bytes, &size), f.ext);
    EXPECT_EQ(size, f.sizeFromHeader ? static_cast<int64_t>(fileSize) : 0);
  }
}

// The signature alone can't tell compound documents apart and gives MOF for this one. Its real
// type comes from a second step that reads the stream names and needs no loaded database.
TEST_F(ShippedDatabaseTest, CompoundDocumentsAreMofAndTypedByTheirStreams) {
  const rawscantest::CfbImage img = rawscantest::CfbWriter::Build(
      {rawscantest::CfbNode::Stream(u"WordDocument"), rawscantest::CfbNode::Stream(u"1Table")});
  EXPECT_EQ(MatchExtension(img.bytes), "MOF");
  std::string type;
  ASSERT_TRUE(TFileSigDataBase::GetOleDocumentType(img.bytes.data(), static_cast<int64_t>(img.bytes.size()), &type));
  EXPECT_EQ(type, "DOC");
}

}  // namespace
