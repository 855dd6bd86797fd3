// The sigdb tool: source -> database -> source gives the same text, and the
// program's own source compiles into the database of the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testsupport.h"

namespace {

const std::string kSigdbTool = std::string(TEST_BIN_DIR) + "/sigdb";

// The text a dump should give for a source file: comments and empty lines go, and each remaining
// line ends in a newline even if the file's last one has none. Nothing else is normalised, so a
// carriage return would stay and break the comparison.
std::string SignatureLines(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') text += line + "\n";
  return text;
}

// The dump is compared text for text, so the shipped source has to be written in the tool's
// canonical spelling already. The last check ties the database in the program folder to this
// source byte for byte: after a change to the source, that database must be built again.
TEST(SigdbToolTest, ShippedSourceRoundTripsAndIsWhatTheProgramFolderHolds) {
  testsupport::TempDir dir;
  const std::string source = std::string(TEST_SOURCE_DIR) + "/data/filesigdb/signatures.tsv";
  ASSERT_EQ(testsupport::Run({kSigdbTool, "compile", source, dir.File("a.db")}), 0);
  std::string dump;
  ASSERT_EQ(testsupport::Run({kSigdbTool, "dump", dir.File("a.db")}, &dump), 0);
  EXPECT_EQ(dump, SignatureLines(source));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.db")),
            testsupport::ReadFileBytes(std::string(TEST_APP_DIR) + "/filesig.db"));
}

// Bytes that form readable text come back quoted and other bytes as upper-case hex: 52 49 46 46
// becomes "RIFF", and "WA" 56 45 joins into "WAVE". Comments, blank lines and carriage returns
// vanish, while a pattern with an offset but no bytes, "7:", is kept.
TEST(SigdbToolTest, AnySpellingComesBackInCanonicalForm) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("in.tsv"),
                             "# comment\r\n"
                             "\r\n"
                             "WAV\t0:52 49 46 46\t8:\"WA\" 56 45\t-\t4@4*1+8\t-\tWave\taudio\taudio/wav\tRIFF size\r\n"
                             "X\t12:ff 00 \"a b\"\t7:\t-\t-\t4096\t-\t-\t-\t-\n");
  ASSERT_EQ(testsupport::Run({kSigdbTool, "compile", dir.File("in.tsv"), dir.File("a.db")}), 0);
  std::string dump;
  ASSERT_EQ(testsupport::Run({kSigdbTool, "dump", dir.File("a.db")}, &dump), 0);
  EXPECT_EQ(dump,
            "WAV\t0:\"RIFF\"\t8:\"WAVE\"\t-\t4@4*1+8\t-\tWave\taudio\taudio/wav\tRIFF size\n"
            "X\t12:FF 00 \"a b\"\t7:\t-\t-\t4096\t-\t-\t-\t-\n");
  // Compiling the canonical text must give the same database, so the change of spelling loses
  // nothing.
  testsupport::WriteFileText(dir.File("again.tsv"), dump);
  ASSERT_EQ(testsupport::Run({kSigdbTool, "compile", dir.File("again.tsv"), dir.File("b.db")}), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.db")), testsupport::ReadFileBytes(dir.File("b.db")));
}

TEST(SigdbToolTest, BadSourceLinesFailTheCompile) {
  const char* lines[] = {
      "JPG\t0:FF D8 FF",                                            // too few columns
      "\t0:FF\t-\t-\t-\t-\t-\t-\t-\t-",                             // no extension
      "JPG\t-\t0:FF\t-\t-\t-\t-\t-\t-\t-",                          // no first pattern
      "JPG\t0:FG\t-\t-\t-\t-\t-\t-\t-\t-",                          // not hex
      "JPG\t0:\"open\t-\t-\t-\t-\t-\t-\t-\t-",                      // unclosed text
      "JPG\t-1:FF\t-\t-\t-\t-\t-\t-\t-\t-",                         // negative offset
      "JPG\t0:FF\t-\t-\t3@4*1+0\t-\t-\t-\t-\t-",                    // width 3
      "JPG\t0:FF\t-\t-\t4@4\t-\t-\t-\t-\t-",                        // incomplete size rule
      "JPG\t0:FF\t-\t-\t-\t-12\t-\t-\t-\t-",                        // negative default
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // A new folder for each line, so the check for a missing database cannot be misled by an
    // earlier case.
    testsupport::TempDir dir;
    // A valid line comes first, so the failure is due to the line under test, and one good line
    // does not save the compile.
    testsupport::WriteFileText(dir.File("in.tsv"), std::string("OK\t0:00\t-\t-\t-\t-\t-\t-\t-\t-\n") + line + "\n");
    EXPECT_EQ(testsupport::Run({kSigdbTool, "compile", dir.File("in.tsv"), dir.File("a.db")}), 1);
    // A failed compile must leave no database behind, not even one holding the valid first line.
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.db")));
  }
}

TEST(SigdbToolTest, DumpOfADamagedDatabaseFails) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("in.tsv"), "A\t0:\"AB\"\t-\t-\t-\t-\t-\t-\t-\t-\n");
  ASSERT_EQ(testsupport::Run({kSigdbTool, "compile", dir.File("in.tsv"), dir.File("a.db")}), 0);
  std::vector<uint8_t> db = testsupport::ReadFileBytes(dir.File("a.db"));
  // Cuts the last two bytes, so the damage shows up only at the end of the data.
  db.resize(db.size() - 2);
  testsupport::WriteFileBytes(dir.File("a.db"), db);
  std::string dump;
  EXPECT_EQ(testsupport::Run({kSigdbTool, "dump", dir.File("a.db")}, &dump), 1);
  // The dump must print nothing at all here, so a caller cannot take the part before the damage
  // for a whole listing.
  EXPECT_EQ(dump, "");
  EXPECT_EQ(testsupport::Run({kSigdbTool, "dump", dir.File("missing.db")}), 1);
}

}  // namespace
