// The file-list report's text over a fake drive: the title and footer, one
// group per folder with its heading, the deleted and recursive switches, and
// a walk the progress dialog cancels.
#include "engine/model/filelistreport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/statusdlg.h"
#include "core/textconv.h"
#include "engine/devices/device.h"
#include "modelfixture.h"
#include "tests/support/fakeclock.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDirectory;
using testsupport::FakeFileEntry;
using testsupport::FakeFolderEntry;

// 2026-01-02 03:04:05 UTC, 04:04:05 in Berlin (the tests' time zone).
constexpr std::time_t kNow = 1767323045;

const std::u16string kRule(140, u'-');

// The fixture describes a small tree in Medium, from which the fake folders are read, so the
// report has to do its own reading. Device, drive and partition values are fixed because they
// appear in the report's header.
class FileListReportTest : public ModelTest {
 protected:
  FileListReportTest() {
    device.Name = u"image.img";
    drive->Name = u"stick";
    drive->Device = &device;
    drive->PartOfs = 2048;
    drive->PartSectors = 4096;
    root = static_cast<FakeDirectory*>(drive->RootDir.get());
    // a.txt, docs/{b.txt, old.txt (deleted), sub/{c.txt}}, gone (deleted)/{d.txt}
    root->Medium = {FakeFileEntry(u"a.txt", 1),
                    FakeFolderEntry(u"docs", {FakeFileEntry(u"b.txt", 2), FakeFileEntry(u"old.txt", 3, ifDeleted),
                                              FakeFolderEntry(u"sub", {FakeFileEntry(u"c.txt", 4)})}),
                    FakeFolderEntry(u"gone", {FakeFileEntry(u"d.txt", 5)}, ifDeleted)};
    // Drops the children already loaded, so what the report shows comes from Medium.
    root->FreeChildren();
  }
  // The time is always kNow, which makes the dates in the output predictable.
  std::vector<std::u16string> Report(bool includeDeleted, bool recursive, TStatusDialog* progress = nullptr) {
    return TFileListReport(includeDeleted, recursive, kNow, progress).Write(*drive, *root);
  }
  // The report's group headings, without the date.
  static std::vector<std::string> Headings(const std::vector<std::u16string>& lines) {
    std::vector<std::string> found;
    for (const std::u16string& line : lines) {
      const std::string text = Utf16ToUtf8(line);
      // Has to come before the cutting below: a line without "  (" would make find return npos,
      // and substr throws on that start.
      if (text.rfind("File content of directory: ", 0) != 0) continue;
      // Cuts out the text from the first " on " up to the item count, so `"Root" on 02.01.2026
      // 04:04:05  ( 2 item(s) )` becomes `"Root"  ( 2 item(s) )`. A folder name containing " on "
      // would be cut too early.
      found.push_back(text.substr(0, text.find(" on ")) + text.substr(text.find("  (")));
    }
    return found;
  }

  TDevice device;
  FakeDirectory* root = nullptr;
};

// Without deleted entries Root has 2 items, a.txt and docs; "gone" is neither listed nor counted.
// The folder row shows no size.
TEST_F(FileListReportTest, OneFolderIsOneGroupBetweenTitleAndFooter) {
  const std::vector<std::u16string> want = {
      u"$productnamelong$ - File List Report of drive: \"stick\"",
      u"",
      u"( Drive partition offset: 2048, Partition sectors: 4096, File system: FAKE, Device: image.img )",
      u"",
      u"",
      u"File content of directory: \"Root\" on 02.01.2026 04:04:05  ( 2 item(s) )",
      kRule,
      u"Name  Size",
      kRule,
      u"a.txt  1",
      u"docs",
      u"",
      kRule,
      u"$productnameshort$ - This report lists what the program found on the drive; the files themselves are "
      u"unchanged.",
      u"",
      u"",
  };
  EXPECT_EQ(Report(false, false), want);
  // The walk read the folder for itself only, and left the switches alone.
  EXPECT_EQ(root->Children, nullptr);
  // These switches are global, so a value left behind by the report would change later walks.
  EXPECT_FALSE(ForEachRecursive);
  EXPECT_FALSE(DirReadIncludeDeleted);
}

// The groups come depth first in the order of Medium. Including deleted entries raises Root from 2
// to 3 items through "gone" and docs from 2 to 3 through old.txt.
TEST_F(FileListReportTest, SwitchesChooseTheGroups) {
  struct Case {
    bool includeDeleted;
    bool recursive;
    std::vector<std::string> headings;
  } cases[] = {
      {false, true,
       {"File content of directory: \"Root\"  ( 2 item(s) )", "File content of directory: \"Root/docs\"  ( 2 item(s) )",
        "File content of directory: \"Root/docs/sub\"  ( 1 item(s) )"}},
      {true, false, {"File content of directory: \"Root\"  ( 3 item(s) )"}},
      {true, true,
       {"File content of directory: \"Root\"  ( 3 item(s) )", "File content of directory: \"Root/docs\"  ( 3 item(s) )",
        "File content of directory: \"Root/docs/sub\"  ( 1 item(s) )",
        "File content of directory: \"Root/gone\"  ( 1 item(s) )"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::u16string> lines = Report(c.includeDeleted, c.recursive);
    EXPECT_EQ(Headings(lines), c.headings) << c.includeDeleted << c.recursive;
    // old.txt lies in docs, so its row needs both switches: deleted entries must be included, and
    // the walk must go down to write the docs group at all.
    const bool hasOld = std::find(lines.begin(), lines.end(), u"old.txt  3") != lines.end();
    EXPECT_EQ(hasOld, c.includeDeleted && c.recursive);
  }
}

TEST_F(FileListReportTest, CancelledWalkStopsButKeepsTheFooter) {
  testsupport::FakeClock clock;
  TStatusDialog progress(clock);
  // Set before the walk begins, yet the first entry is still written: a.txt appears once, docs no
  // longer does.
  progress.Cancel = true;
  const std::vector<std::u16string> lines = Report(false, true, &progress);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), u"a.txt  1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), u"docs"), 0);
  EXPECT_EQ(Headings(lines).size(), 1u);
  ASSERT_GE(lines.size(), 3u);
  // The footer is the rule, the notice and two empty lines, which puts the rule fourth from the
  // end.
  EXPECT_EQ(lines[lines.size() - 4], kRule);
}

// The file name form leaves out the seconds and has a dot between hour and minute, since Windows
// file names cannot hold a colon.
TEST(ReportDates, FileNameAndHeadingForms) {
  EXPECT_EQ(ReportFileDateText(kNow), "02.01.2026  04.04");
  EXPECT_EQ(ReportDateTimeText(kNow), "02.01.2026 04:04:05");
}

}  // namespace
