// The external converters: the configuration files as the user and the
// program folder give them, and runs of a converter script written at test
// time that converts, fails after part of its output, hangs or writes a
// result file.
#include "core/converters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

class Converters : public ::testing::Test {
 protected:
  void SetUp() override {
    script = dir.File("conv.sh");
    testsupport::WriteFileText(script, kScript);
    chmod(script.c_str(), 0700);
    input = dir.File("in.doc");
    testsupport::WriteFileText(input, "DOC");
    std::filesystem::create_directory(dir.File("work"));
  }
  // An ini section of the script in the given mode.
  std::string Entry(const std::string& name, const std::string& mode, const std::string& extra = {}) const {
    return "[" + name + "]\nprogram=" + script + "\narguments=" + mode + " %in %out\nextensions=doc\noutput=text\n" +
           extra;
  }
  static std::string Text(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

  testsupport::TempDir dir;
  std::string script;
  std::string input;
};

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
  ASSERT_EQ(list.Items().size(), 2u);
  const TConverterInfo& good = list.Items()[0];
  EXPECT_EQ(good.name, "Good");
  EXPECT_EQ(good.extensions, (std::vector<std::string>{"doc", "rtf", "wri"}));
  EXPECT_EQ(good.arguments, (std::vector<std::string>{"-x", "%in"}));
  EXPECT_EQ(good.output, TConverterOutput::Rtf);
  EXPECT_EQ(good.timeoutSeconds, 600);
  EXPECT_EQ(list.Items()[1].result, "o.png");

  EXPECT_TRUE(list.HasTextConverter("/a/Letter.DOC"));
  EXPECT_TRUE(list.HasTextConverter("x.Wri"));
  EXPECT_FALSE(list.HasTextConverter("x.wmf"));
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
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.rfind("[", 0) == 0) ++sections;
    if (line.rfind("program=", 0) == 0) line = "program=" + script;
    replaced += line + "\n";
    start = end + 1;
  }
  TConverterList list;
  list.AddText(replaced, "shipped");
  EXPECT_GT(sections, 5u);
  EXPECT_EQ(list.Items().size(), sections);
}

TEST_F(Converters, UserFileComesBeforeTheProgramFolders) {
  const std::vector<std::string> files = ConverterFiles("Product", "/opt/prog/");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].find("/Product/converters.ini"), std::string::npos);
  EXPECT_EQ(files[1], "/opt/prog/converters.ini");
  TConverterList list;
  EXPECT_FALSE(list.AddFile(dir.File("none.ini")));
  testsupport::WriteFileText(dir.File("a.ini"), Entry("A", "ok"));
  testsupport::WriteFileText(dir.File("b.ini"), Entry("B", "ok"));
  EXPECT_TRUE(list.AddFile(dir.File("a.ini")));
  EXPECT_TRUE(list.AddFile(dir.File("b.ini")));
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.Items()[0].name, "A");
}

struct RunCase {
  const char* name;
  std::vector<const char*> modes;  // the converters listed for ".doc", in order
  std::string data;
  bool complete;
};

class ConverterRuns : public Converters, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ConverterRuns, FirstGoodOutputWins) {
  const RunCase& c = GetParam();
  TConverterList list;
  std::string ini;
  int n = 0;
  for (const char* mode : c.modes) {
    const bool toFile = std::string(mode) == "file" || std::string(mode) == "link";
    ini += Entry("C" + std::to_string(n++), mode, std::string("timeout=1\n") + (toFile ? "result=out.txt\n" : ""));
  }
  list.AddText(ini, "test");
  ASSERT_EQ(list.Items().size(), c.modes.size());
  const auto start = std::chrono::steady_clock::now();
  const TConversionResult result = list.ConvertToRtf(input, dir.File("work"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Text(result.data), c.data);
  EXPECT_EQ(result.complete, c.complete);
  // Every work folder is gone, and the input is still there.
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("work")));
  EXPECT_TRUE(std::filesystem::exists(input));
}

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
  EXPECT_EQ(SafeExtension("x.\xC3\xA9t\xC3\xA9"), "");
}

TEST(ConversionFolder, IsPrivateAndRemovedWithItsContent) {
  testsupport::TempDir dir;
  std::string path;
  {
    TConversionFolder folder(dir.Path());
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::create_directory(path + "/sub");
    testsupport::WriteFileText(path + "/sub/f", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  TConversionFolder none(dir.File("missing"));
  EXPECT_TRUE(none.Path().empty());
}

}  // namespace
