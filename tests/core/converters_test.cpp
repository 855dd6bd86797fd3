// The external converters: the configuration files as the user and the
// program folder give them, runs of a converter script written at test time
// that converts, fails after part of its output, hangs or writes a result
// file, the user and limits a converter runs with, and each shipped entry
// against its real program on a small document made at test time.
#include "core/converters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/launcher.h"

#include "tests/support/casename.h"
#include "tests/support/testsupport.h"

namespace {

// A converter that behaves as its first argument says; it writes what it
// converts to standard output, or to the file given as third argument.
const char kScript[] = R"(#!/bin/sh
mode=$1; in=$2; out=$3
case "$mode" in
  ok)      printf 'converted:'; cat "$in" ;;
  second)  printf 'second:'; cat "$in" ;;
  partial) printf 'part of '; exit 3 ;;
  empty)   exit 0 ;;
  hang)    printf 'slow'; sleep 30 ;;
  file)    printf 'file:' > "$out"; cat "$in" >> "$out" ;;
  link)    ln -s "$in" "$out" ;;
esac
)";

// The converters run as an unprivileged user when the tests run as root:
// the script and the work root must be reachable for that user.
class Converters : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0711 lets other users pass through the folder to a path they know without being able to list
    // it.
    chmod(dir.Path().c_str(), 0711);
    script = dir.File("conv.sh");
    testsupport::WriteFileText(script, kScript);
    // The converter is started as a program, so the script needs its execute bits, for other users
    // too.
    chmod(script.c_str(), 0755);
    input = dir.File("in.doc");
    testsupport::WriteFileText(input, "DOC");
    // The work root starts empty and holds nothing but the converters' own folders, which lets the
    // tests check the cleanup with is_empty.
    std::filesystem::create_directory(dir.File("work"));
  }
  // An ini section of the script in the given mode.
  std::string Entry(const std::string& name, const std::string& mode, const std::string& extra = {}) const {
    // extra comes last, so that a test can add keys such as timeout or result to the same section.
    return "[" + name + "]\nprogram=" + script + "\narguments=" + mode + " %in %out\nextensions=doc\noutput=text\n" +
           extra;
  }
  static std::string Text(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

  testsupport::TempDir dir;
  std::string script;
  std::string input;
};

// Of the eight sections, the six in the middle each have one thing wrong, named in their title.
// Only the first and the last may remain, in the order of the text.
TEST_F(Converters, ConfigurationKeepsOnlyUsableEntries) {
  TConverterList list;
  list.AddText("; comment\n"
               "[Good]\nprogram=" + script +
               "\narguments=-x %in\nextensions=.DOC, rtf  wri,,\noutput=rtf\ntimeout=9999\n"
               "[Missing program]\nprogram=/no/such/converter\narguments=%in\nextensions=doc\noutput=text\n"
               "[Relative program]\nprogram=conv.sh\narguments=%in\nextensions=doc\noutput=text\n"
               "[No extensions]\nprogram=" + script + "\narguments=%in\nextensions= , \noutput=text\n"
               "[No input]\nprogram=" + script + "\narguments=-x\nextensions=doc\noutput=text\n"
               "[Unknown output]\nprogram=" + script + "\narguments=%in\nextensions=doc\noutput=pdf\n"
               "[Result outside]\nprogram=" + script + "\narguments=%in\nextensions=doc\noutput=text\nresult=../x\n"
               "[Picture]\nprogram=" + script + "\narguments=%in %out\nextensions=wmf\noutput=image\nresult=o.png\n",
               "test");
  // An ASSERT, because the lines below index the list.
  ASSERT_EQ(list.Items().size(), 2u);
  const TConverterInfo& good = list.Items()[0];
  EXPECT_EQ(good.name, "Good");
  // Commas and blanks both separate extensions; the leading point, the upper case and the empty
  // items between commas disappear.
  EXPECT_EQ(good.extensions, (std::vector<std::string>{"doc", "rtf", "wri"}));
  EXPECT_EQ(good.arguments, (std::vector<std::string>{"-x", "%in"}));
  EXPECT_EQ(good.output, TConverterOutput::Rtf);
  // The 9999 seconds asked for are cut down to the maximum.
  EXPECT_EQ(good.timeoutSeconds, 600);
  EXPECT_EQ(list.Items()[1].result, "o.png");

  EXPECT_TRUE(list.HasTextConverter("/a/Letter.DOC"));
  EXPECT_TRUE(list.HasTextConverter("x.Wri"));
  // The wmf entry has image output, so it counts as a graphics filter and not as a text converter.
  EXPECT_FALSE(list.HasTextConverter("x.wmf"));
  // A name without a point has no extension, and in the next line the point belongs to the folder,
  // not to the file.
  EXPECT_FALSE(list.HasTextConverter("doc"));
  EXPECT_FALSE(list.HasTextConverter("dir.doc/file"));
  EXPECT_TRUE(list.HasGraphicsFilter("clip.WMF"));
  EXPECT_FALSE(list.HasGraphicsFilter("x.doc"));
}

TEST_F(Converters, ShippedEntriesAreComplete) {
  // Each shipped entry is taken once its program is there: with every
  // program replaced by one that exists, none is skipped.
  const std::vector<uint8_t> bytes =
      testsupport::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/data/converters/converters.ini");
  std::string text(bytes.begin(), bytes.end()), replaced;
  size_t sections = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The sections are counted in the raw text, independently of the parser, so that an entry it
    // drops shows up as a difference.
    if (line.rfind("[", 0) == 0) ++sections;
    if (line.rfind("program=", 0) == 0) line = "program=" + script;
    replaced += line + "\n";
    start = end + 1;
  }
  TConverterList list;
  list.AddText(replaced, "shipped");
  // Guards against an empty file, for which the comparison below would hold with 0 on both sides.
  EXPECT_GT(sections, 5u);
  EXPECT_EQ(list.Items().size(), sections);
}

TEST_F(Converters, UserFileComesBeforeTheProgramFolders) {
  // The order matters because converters are tried in list order, so what the user configures goes
  // before what is shipped.
  const std::vector<std::string> files = ConverterFiles("Product", "/opt/prog/");
  ASSERT_EQ(files.size(), 2u);
  // Only the tail is checked, since the folder in front of it depends on the user's environment.
  EXPECT_NE(files[0].find("/Product/converters.ini"), std::string::npos);
  EXPECT_EQ(files[1], "/opt/prog/converters.ini");
  TConverterList list;
  // A missing file is reported by false and adds nothing, so callers can simply try each path in
  // turn.
  EXPECT_FALSE(list.AddFile(dir.File("none.ini")));
  testsupport::WriteFileText(dir.File("a.ini"), Entry("A", "ok"));
  testsupport::WriteFileText(dir.File("b.ini"), Entry("B", "ok"));
  EXPECT_TRUE(list.AddFile(dir.File("a.ini")));
  EXPECT_TRUE(list.AddFile(dir.File("b.ini")));
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.Items()[0].name, "A");
}

// One run of ConvertToRtf: the converters it can choose from and the result it must give.
struct RunCase {
  const char* name;
  std::vector<const char*> modes;  // the converters listed for ".doc", in order
  std::string data;
  bool complete;
};

class ConverterRuns : public Converters, public ::testing::WithParamInterface<RunCase> {};

// Converters are tried in turn until one ends well with some output. What a failed one wrote is
// dropped when a later one succeeds; otherwise it is returned with complete false. An exit code of
// 0 without output is no success, so "empty" followed by "hang" ends with "slow".
TEST_P(ConverterRuns, FirstGoodOutputWins) {
  const RunCase& c = GetParam();
  TConverterList list;
  std::string ini;
  int n = 0;
  for (const char* mode : c.modes) {
    // These two modes write to %out, so their entries must name a result file; the others are read
    // from standard output.
    const bool toFile = std::string(mode) == "file" || std::string(mode) == "link";
    // The numbered names C0, C1 and so on keep sections apart when a case lists several
    // converters.
    ini += Entry("C" + std::to_string(n++), mode, std::string("timeout=1\n") + (toFile ? "result=out.txt\n" : ""));
  }
  list.AddText(ini, "test");
  ASSERT_EQ(list.Items().size(), c.modes.size());
  const auto start = std::chrono::steady_clock::now();
  const TConversionResult result = list.ConvertToRtf(input, dir.File("work"));
  // The hanging script sleeps for 30 seconds and its limit is 1, so an end within 5 shows that it
  // was stopped and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Text(result.data), c.data);
  EXPECT_EQ(result.complete, c.complete);
  // Every work folder is gone, and the input is still there.
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("work")));
  EXPECT_TRUE(std::filesystem::exists(input));
}

// In the link case the script makes its result a link to the input; following it would return
// "DOC", hence the empty result wanted. The case names contain blanks, which test names may not,
// so CaseName converts them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterRuns,
    ::testing::Values(RunCase{"converts", {"ok"}, "converted:DOC", true},
                      RunCase{"failure moves on without its part", {"partial", "second"}, "second:DOC", true},
                      RunCase{"hang is stopped and the next runs", {"hang", "ok"}, "converted:DOC", true},
                      RunCase{"only a failure keeps its part", {"partial"}, "part of ", false},
                      RunCase{"empty output then timeout", {"empty", "hang"}, "slow", false},
                      RunCase{"result file", {"file"}, "file:DOC", true},
                      RunCase{"result link is not followed", {"link"}, "", false},
                      RunCase{"none listed", {}, "", false}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return testsupport::CaseName(info.param.name); });

// What a converter sees of itself: its user, its limits, its home and the
// files it can read.
const char kProbeScript[] = R"SH(#!/bin/sh
echo "user $(id -u) $(id -g) $(id -G)"
echo "limits $(ulimit -v) $(ulimit -t) $(ulimit -f)"
echo "home $HOME"
cat "$1"
cat "$2" 2>/dev/null && echo "original read"
)SH";

// Runs a converter that reports on its own surroundings, so that the limits and the user can be
// checked from the inside.
class ConverterConfinement : public Converters {
 protected:
  void TearDown() override {
    // The environment belongs to the whole process, so a value left behind would change the user
    // that converters run as in later tests.
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
  }
  // Returns what the probe printed. It gets two paths: %in, the copy made for it, and the literal
  // path of the original, which it reports as read only if it can open it. A test may call this
  // repeatedly, as create_directory accepts a folder that is already there.
  std::string Probe() {
    const std::string probe = dir.File("probe.sh");
    testsupport::WriteFileText(probe, kProbeScript);
    chmod(probe.c_str(), 0755);
    // The original lies where only this process may read it.
    std::filesystem::create_directory(dir.File("private"));
    // Bars every other user except root from the folder, so an unprivileged converter can't reach
    // the original even though it knows the path.
    chmod(dir.File("private").c_str(), 0700);
    const std::string original = dir.File("private/in.doc");
    testsupport::WriteFileText(original, "SECRET");
    TConverterList list;
    list.AddText("[Probe]\nprogram=" + probe + "\narguments=%in " + original +
                     "\nextensions=doc\noutput=text\ntimeout=7\n",
                 "test");
    EXPECT_EQ(list.Items().size(), 1u);
    return Text(list.ConvertToRtf(original, dir.File("work")).data);
  }
};

TEST_F(ConverterConfinement, RunsUnprivilegedWithLimitsOnItsOwnCopy) {
  const std::string seen = Probe();
  const RunAsUser user = UnprivilegedUser();
  const std::string id = std::to_string(user.uid), gid = std::to_string(user.gid);
  // The shell gives the address space in KiB, 2097152 being 2 GiB, the processor time in seconds,
  // equal to the timeout of 7, and the file size in blocks of 512 bytes, 131072 being 64 MiB.
  EXPECT_NE(seen.find("limits 2097152 7 131072\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("SECRET"), std::string::npos) << seen;  // its own copy
  // The home is a folder below the work root, so settings a converter writes go away with it.
  EXPECT_NE(seen.find("home " + dir.File("work") + "/conv"), std::string::npos) << seen;
  // Without root the process can't change its user, so the converter keeps the current one and can
  // read the original as well; the remaining checks would not apply.
  if (geteuid() != 0) {
    EXPECT_NE(seen.find("user " + std::to_string(geteuid()) + " "), std::string::npos) << seen;
    return;
  }
  // As root: "nobody", without supplementary groups, and the original
  // stays out of reach.
  EXPECT_NE(user.uid, 0u);
  // The group appears twice because id -G lists all groups, and with the supplementary ones gone
  // only the primary one is left.
  EXPECT_NE(seen.find("user " + id + " " + gid + " " + gid + "\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("original read"), std::string::npos) << seen;
  // Started through sudo: the user who started it.
  setenv("SUDO_UID", "4321", 1);
  setenv("SUDO_GID", "4322", 1);
  EXPECT_NE(Probe().find("user 4321 4322 4322\n"), std::string::npos);
  // A root "sudo user" is no reason to stay root.
  setenv("SUDO_UID", "0", 1);
  // User 0 must be refused here, and the converter then runs as the same user as in the first run.
  setenv("SUDO_GID", "0", 1);
  EXPECT_NE(Probe().find("user " + id + " " + gid), std::string::npos);
}

TEST_F(ConverterConfinement, OutputPastTheLimitFails) {
  TConverterList list;
  list.AddText(Entry("Flood", "ok", "timeout=20\n"), "test");
  // Rewritten only after the entry was read, which is enough because the list refers to the script
  // by its path. 70000000 bytes are more than the 64 MiB, or 67108864 bytes, that a converter may
  // write.
  testsupport::WriteFileText(script, "#!/bin/sh\nhead -c 70000000 /dev/zero\n");
  const TConversionResult result = list.ConvertToRtf(input, dir.File("work"));
  // The timeout of 20 seconds leaves ample time, so it is the amount of output that makes this
  // fail.
  EXPECT_FALSE(result.complete);
  EXPECT_LE(static_cast<int64_t>(result.data.size()), kMaxConverterOutput);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("work")));
}

// Each shipped entry run by its real program on a document made at test
// time that holds kWords.
struct ShippedCase {
  const char* section;  // the entry's name in converters.ini
  const char* kind;     // what make_documents.py writes, also the extension
  // Selects ImportGraphic and the check for a PNG instead of ConvertToRtf and the check for words.
  bool picture;
  bool optional;  // not installed by tools/install-deps.sh
};

// Lets the test framework print a failing case by its section name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const ShippedCase& c) { return os << c.section; }

const char kWords[] = "Viewer converts documents";

std::string ShippedIni() {
  const std::vector<uint8_t> bytes =
      testsupport::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/data/converters/converters.ini");
  return std::string(bytes.begin(), bytes.end());
}

// Several entries read the same kind of document, and each still has its own case because each
// depends on a different program.
const ShippedCase kShipped[] = {
    {"LibreOffice documents", "doc", false, true},
    {"Word documents (antiword)", "doc", false, false},
    {"Word documents (catdoc)", "doc", false, false},
    {"Excel sheets (xls2csv)", "xls", false, false},
    {"OpenDocument text (odt2txt)", "odt", false, false},
    {"Word 2007 documents (docx2txt)", "docx", false, false},
    {"PDF documents (pdftotext)", "pdf", false, false},
    {"Rich text (unrtf)", "rtf", false, false},
    {"Windows metafiles (wmf2gd)", "wmf", true, false},
    {"SVG pictures (rsvg-convert)", "svg", true, false},
};

class ShippedConverters : public Converters, public ::testing::WithParamInterface<ShippedCase> {};

TEST_P(ShippedConverters, ConvertARealDocument) {
  const ShippedCase& c = GetParam();
  TConverterList shipped;
  shipped.AddText(ShippedIni(), "shipped");
  // A list with just the entry under test; in the full list another converter for the same
  // extension could answer in its place.
  TConverterList one;
  for (const TConverterInfo& info : shipped.Items())
    if (info.name == c.section) one.Add(info);
  // AddText leaves out entries whose program isn't there, so an empty list means it is not
  // installed. That is accepted for optional programs only.
  if (one.Items().empty()) {
    if (c.optional) GTEST_SKIP() << "optional program not installed";
    FAIL() << "program not installed; tools/install-deps.sh installs it";
  }
  const std::string file = dir.File(std::string("document.") + c.kind);
  ASSERT_EQ(testsupport::Run({testsupport::kPython, std::string(TEST_SOURCE_DIR) + "/tests/core/make_documents.py",
                              c.kind, file, kWords}),
            0);
  const TConversionResult result =
      c.picture ? one.ImportGraphic(file, dir.File("work")) : one.ConvertToRtf(file, dir.File("work"));
  EXPECT_TRUE(result.complete);
  const std::string out = Text(result.data);
  if (c.picture) {
    // The eight bytes that begin every PNG file. substr accepts shorter output, so an empty result
    // fails the comparison and doesn't throw.
    EXPECT_EQ(out.substr(0, 8), "\x89PNG\r\n\x1A\n");
  } else {
    // The words are looked for one by one, since a converter may break the line or change the
    // spacing between them.
    for (const char* word : {"Viewer", "converts", "documents"}) EXPECT_NE(out.find(word), std::string::npos) << out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("work")));
}

INSTANTIATE_TEST_SUITE_P(Entries, ShippedConverters, ::testing::ValuesIn(kShipped),
                         [](const ::testing::TestParamInfo<ShippedCase>& info) {
                           return testsupport::CaseName(info.param.section);
                         });

// Comparing the two sets catches both an entry that was added without a case and a case whose
// entry was renamed or removed.
TEST(ShippedConverterList, EveryEntryHasItsCase) {
  std::set<std::string> sections, cases;
  const std::string text = ShippedIni();
  // at is the position of the newline, so the name starts two further on. For "\n[AB]" at position
  // 0 the bracket closes at 4, and 4 - 0 - 2 = 2 characters are taken.
  for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1))
    sections.insert(text.substr(at + 2, text.find(']', at) - at - 2));
  for (const ShippedCase& c : kShipped) cases.insert(c.section);
  EXPECT_EQ(sections, cases);
}

// An extension is taken whole or not at all: ten characters pass, while eleven give an empty text
// and not a shortened one. Only the part after the last point counts, in lower case.
TEST(SafeExtension, OnlyShortLettersAndDigits) {
  EXPECT_EQ(SafeExtension("Letter.DOC"), "doc");
  EXPECT_EQ(SafeExtension("a.b.Mp3"), "mp3");
  EXPECT_EQ(SafeExtension("x.abcdefghij"), "abcdefghij");
  EXPECT_EQ(SafeExtension("x.abcdefghijk"), "");
  EXPECT_EQ(SafeExtension("x.d-c"), "");
  EXPECT_EQ(SafeExtension("x.d c"), "");
  EXPECT_EQ(SafeExtension("x."), "");
  EXPECT_EQ(SafeExtension("noext"), "");
  EXPECT_EQ(SafeExtension("dir.doc/file"), "");
  // The bytes around the "t" are UTF-8 for an accented letter, and one byte outside ASCII is
  // enough to refuse the extension.
  EXPECT_EQ(SafeExtension("x.\xC3\xA9t\xC3\xA9"), "");
}

TEST(ConversionFolder, IsPrivateAndRemovedWithItsContent) {
  testsupport::TempDir dir;
  std::string path;
  {
    // The inner block ends the folder object's life, and its destructor does the removing that is
    // checked after the block.
    TConversionFolder folder(dir.Path());
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask leaves only the permission bits, as st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A subfolder with a file in it makes sure that the removal goes through the whole tree; a
    // plain rmdir would fail here.
    std::filesystem::create_directory(path + "/sub");
    testsupport::WriteFileText(path + "/sub/f", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // When the parent folder doesn't exist, the constructor doesn't throw but leaves the path empty,
  // so that is what a caller has to test.
  TConversionFolder none(dir.File("missing"));
  EXPECT_TRUE(none.Path().empty());
}

}  // namespace
