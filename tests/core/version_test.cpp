/*
 * Checks version comparison and the version note that is read from ELF files. Comparison is tested
 * with a fixed table, with malformed numbers and against dpkg as an independent judge. For the
 * note, the fixture assembles small object files with chosen contents, and the built program is
 * compared with what readelf prints. Tests that need an outside program or the built application
 * skip themselves when it is absent.
 */
#include "core/version.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "core/converterror.h"
#include "tests/support/testsupport.h"

namespace {

TEST(CompareVersions, Table) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"2.0.1.10", "2.0.1.3", 1},  {"2.0.1.3", "2.0.1.3", 0}, {"2.0.1.2", "2.0.1.3", -1},
      {"3.0.0.0", "2.9.9.9", 1},   {"2.0.1", "2.0.1.3", -2},  {"2.0.1.3", "2.0.1", -2},
      {"", "2.0.1.3", -2},         {"1.2.3.4.5", "1.2.3.4", -2}, {"1..2.3.4", "1.2.3.4", 0},  // empty parts not counted
      {".1.2.3.4.", "1.2.3.4", 0}, {"01.2.3.4", "1.2.3.4", 0}, {"-1.0.0.0", "0.0.0.0", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

// These raise instead of returning -2: a trailing blank, a lone minus sign and a number beyond 32
// bits are not accepted as parts.
TEST(CompareVersions, NonNumbersRaise) {
  for (const char* bad : {"2.0.1.x", "2.0.1.3 ", "2.0.a1.3", "2.0.1.99999999999", "2.0.1.-"})
    EXPECT_THROW(CompareVersions(bad, "2.0.1.3"), EConvertError) << bad;
}

TEST(CompareVersions, AgreesWithDpkg) {
  if (!testsupport::HaveProgram("dpkg")) GTEST_SKIP() << "dpkg is not installed";
  // The fixed seed gives the same 40 pairs on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  auto part = [&rng] {
    static const char* forms[] = {"0", "1", "2", "9", "10", "09", "100", "65535", "4294967"};
    return std::string(forms[rng() % std::size(forms)]);
  };
  for (int i = 0; i < 40; ++i) {
    std::string a = part() + "." + part() + "." + part() + "." + part();
    // Random pairs would seldom be equal or close, so every third pair starts out equal and every
    // fifth shares its first three parts.
    std::string b = i % 3 == 0 ? a : part() + "." + part() + "." + part() + "." + part();
    if (i % 5 == 1) b = a.substr(0, a.rfind('.')) + "." + part();  // differ in the last part only
    int dpkg = testsupport::Run({"dpkg", "--compare-versions", a, "lt", b}) == 0   ? -1
               : testsupport::Run({"dpkg", "--compare-versions", a, "eq", b}) == 0 ? 0
                                                                                    : 1;
    EXPECT_EQ(CompareVersions(a, b), dpkg) << a << " vs " << b;
  }
}

class FileVersionTest : public ::testing::Test {
 protected:
  // Assembles an object file that holds the given note section text.
  std::string Assemble(const std::string& bits, const std::string& note) {
    // An empty result means that no object could be made, with the assembler absent or lacking
    // this word size; callers test for it.
    if (!testsupport::HaveProgram("as")) return {};
    std::string src = dir.File("n" + bits + ".s"), obj = dir.File("n" + bits + ".o");
    testsupport::WriteFileText(src, ".section .note.recovery.version,\"a\",@note\n.balign 4\n" + note + "\n");
    return testsupport::Run({"as", "--" + bits, "-o", obj, src}) == 0 ? obj : std::string();
  }
  // Writes the note header (name size, 16 bytes of description, type), then the name with its
  // zero, padding to 4 bytes and the description. The size counts the zero but not the padding:
  // "Recovery" is 9, stored in 12 bytes.
  static std::string Note(const std::string& name, int namesz, int type, const std::string& desc) {
    std::ostringstream s;
    s << ".long " << namesz << ", 16, " << type << "\n.ascii \"" << name << "\"\n.byte 0\n.balign 4\n.long " << desc;
    return s.str();
  }
  testsupport::TempDir dir;
};

TEST_F(FileVersionTest, ReadsTheProgramsOwnNote) {
  const std::string program = std::string(TEST_APP_DIR) + "/recovery";
  if (access(program.c_str(), R_OK) != 0) GTEST_SKIP() << "recovery is not built";
  // readelf prints the note's description bytes.
  std::string notes;
  ASSERT_EQ(testsupport::Run({"readelf", "-n", "--wide", program}, &notes), 0);
  // The search starts at the name because other notes may come first. If the name is not found,
  // the outer search starts at npos and fails too, which the assertion catches. The prefix skipped
  // afterwards is 18 characters long.
  size_t at = notes.find("description data: ", notes.find("Recovery"));
  ASSERT_NE(at, std::string::npos);
  std::istringstream bytes(notes.substr(at + 18));
  uint32_t want[4] = {};
  for (int i = 0; i < 16; ++i) {
    unsigned b;
    bytes >> std::hex >> b;
    // Joins each group of four bytes, low byte first: 07 00 00 00 gives 7, and byte 5 lands in the
    // second number shifted by 8.
    want[i / 4] |= b << (8 * (i % 4));
  }
  TFileVersion v;
  ASSERT_TRUE(v.ReadVersion(program));
  EXPECT_EQ(v.Major(), want[0]);
  EXPECT_EQ(v.Minor(), want[1]);
  EXPECT_EQ(v.Release(), want[2]);
  EXPECT_EQ(v.Build(), want[3]);
  EXPECT_EQ(v.VersionText(), std::to_string(want[0]) + "." + std::to_string(want[1]) + "." +
                                 std::to_string(want[2]) + "." + std::to_string(want[3]));
}

TEST_F(FileVersionTest, Elf32AndElf64Objects) {
  // Both notes have the same type, so the reader must compare names and step over the first note:
  // 12 bytes of header, 8 of padded name and 16 of description. The last number is above
  // 2147483647 and would turn negative if read as signed.
  for (const char* bits : {"32", "64"}) {
    // A foreign note first, then ours.
    std::string obj = Assemble(bits, Note("Other", 6, 0x5256, "9, 9, 9, 9") + "\n" +
                                         Note("Recovery", 9, 0x5256, "7, 8, 9, 4000000000"));
    if (obj.empty()) GTEST_SKIP() << "as cannot make " << bits << "-bit objects";
    TFileVersion v(obj);
    EXPECT_EQ(v.VersionText(), "7.8.9.4000000000") << bits;
  }
}

TEST_F(FileVersionTest, FailuresClearTheFields) {
  const std::string program = std::string(TEST_APP_DIR) + "/recovery";
  std::vector<std::string> bad;
  testsupport::WriteFileText(dir.File("text.txt"), "not an ELF file at all\n");
  bad.push_back(dir.File("text.txt"));
  bad.push_back(dir.File("missing"));
  bad.push_back(dir.Path());  // a folder
  // The right name with another type, which must not be taken for a version note.
  std::string wrongType = Assemble("64", Note("Recovery", 9, 0x5257, "1, 2, 3, 4"));
  if (!wrongType.empty()) bad.push_back(wrongType);
  if (access(program.c_str(), R_OK) == 0) {
    // The program cut short: its section headers sit at the end.
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(program);
    bytes.resize(bytes.size() / 2);
    testsupport::WriteFileBytes(dir.File("cut"), bytes);
    bad.push_back(dir.File("cut"));
  }
  for (const std::string& path : bad) {
    TFileVersion v;
    // A successful read first fills the fields, so the checks below show that a failed read clears
    // them and not just that they began empty.
    if (access(program.c_str(), R_OK) == 0) {
      ASSERT_TRUE(v.ReadVersion(program));
    }
    EXPECT_FALSE(v.ReadVersion(path)) << path;
    EXPECT_EQ(v.VersionText(), "") << path;
    EXPECT_EQ(v.Major() | v.Minor() | v.Release() | v.Build(), 0u) << path;
  }
}

}  // namespace
