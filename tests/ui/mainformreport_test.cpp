// The main window's file-list report over a fake drive: saved as a text
// file with the dialog's settings, printed landscape into a PDF read back
// with pdftotext, the recursive question, and a file the report may not
// be written to.
#include <gtest/gtest.h>

#include <QAction>
#include <regex>
#include <string>

#include "core/msgbox.h"
#include "core/textconv.h"
#include "tests/support/fakefs.h"
#include "tests/support/memorydevice.h"
#include "tests/ui/mainformenv.h"

namespace {

using mainformtest::MainFormEnv;

// A device every destination lies on.
class SourceDevice : public testsupport::MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;
  // The path is ignored and the flag alone decides. It starts as false, so reports can be saved
  // until a test sets it.
  bool DestinationOnSource(const std::string&) const override { return onSource; }
  bool onSource = false;
};

// A window browsing the Root folder of a fake drive "stick": "docs/a.txt",
// "docs/sub/b.txt", "c.jpg".
class MainFormReport : public ::testing::Test {
 protected:
  // AddFakePath makes the folders on the way, which gives three with Root: docs and docs/sub are
  // the others. The device is set before the drive is opened, and its name turns up in the
  // report's heading.
  MainFormReport() {
    device.Name = u"image.img";
    drive = testsupport::MakeFakeDrive(u"stick");
    drive->Device = &device;
    TCustomDirectory* root = drive->TopDir(tfRoot);
    testsupport::AddFakePath(*root, u"docs/a.txt", 2048);
    testsupport::AddFakePath(*root, u"docs/sub/b.txt", 10);
    testsupport::AddFakePath(*root, u"c.jpg", 4096);
    env.Make();
    env.services.chosenDrive = drive.get();
    env.form->OpenChosenDrive();
  }
  // Members are destroyed in reverse order, so drive and device would go before env. Closing the
  // window here keeps it from outliving the drive it shows.
  ~MainFormReport() override { env.form.reset(); }

  // An ASSERT in here leaves only this helper, so the calling test goes on after the failure. The
  // enabled check matters because trigger() on a disabled action does nothing.
  void Trigger(const char* name) {
    QAction* action = env.Item(name);
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
  }
  // The lines of a text, without the trailing empty one.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by a newline becomes a line: "a\nb\n" gives a and b, while "a\nb" gives a
    // alone.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  // Compares whole lines, so "docs" is not found in a heading that merely mentions the folder.
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

  MainFormEnv env;
  SourceDevice device{std::vector<uint8_t>(512 * 16)};
  std::unique_ptr<testsupport::FakeDrive> drive;
};

TEST_F(MainFormReport, SavesTheFolderReportAsText) {
  const std::string path = env.dir.File("list.txt");
  // Both answers are laid down beforehand: the path the save dialog returns, and Yes to the
  // recursive question.
  env.services.savePath = path;
  env.boxes.answer = mrYes;
  Trigger("MenuSaveFileList");

  ASSERT_EQ(env.services.saveDialogs.size(), 1u);
  const auto& dialog = env.services.saveDialogs[0];
  EXPECT_EQ(dialog.title, u"NOTICE: Do NOT save to a drive you wish to recover data from!");
  EXPECT_EQ(dialog.filter, u"Text files (*.txt)|*.TXT|All files|*.*");
  EXPECT_EQ(dialog.defaultExt, u"TXT");
  // regex_match must cover the whole name: digits in groups of two, two and four, two blanks, then
  // two and two.
  EXPECT_TRUE(std::regex_match(dialog.fileName, std::regex(R"(\d\d\.\d\d\.\d{4}  \d\d\.\d\d)"))) << dialog.fileName;
  ASSERT_EQ(env.boxes.boxes.size(), 1u);
  EXPECT_EQ(env.boxes.boxes[0].text, "Generate full folder structure report (recursive)?");
  EXPECT_EQ(env.boxes.boxes[0].caption, "Confirm");

  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  const std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
  // Ends the test if the text is too short, as entries 0 and 2 are read next.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "$productnamelong$ - File List Report of drive: \"stick\"");
  EXPECT_EQ(lines[2], "( Drive partition offset: 0, Partition sectors: 0, File system: FAKE, Device: image.img )");
  for (const char* line : {"c.jpg  4096", "a.txt  2048", "b.txt  10"}) EXPECT_TRUE(Has(lines, line)) << line;
  int headings = 0;
  // rfind with position 0 can match only at the start of the line, so each line beginning with the
  // prefix adds 1.
  for (const std::string& line : lines) headings += line.rfind("File content of directory: ", 0) == 0;
  EXPECT_EQ(headings, 3);  // Root, Root/docs, Root/docs/sub
  EXPECT_TRUE(env.form->Enabled());
}

// With No, docs is still listed as an entry of Root, but its content is not.
TEST_F(MainFormReport, NoToTheQuestionListsOnlyTheFolder) {
  env.services.savePath = env.dir.File("list.txt");
  env.boxes.answer = mrNo;
  Trigger("MenuSaveFileList");
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(env.services.savePath);
  const std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(Has(lines, "c.jpg  4096"));
  EXPECT_TRUE(Has(lines, "docs"));
  EXPECT_FALSE(Has(lines, "a.txt  2048"));
}

TEST_F(MainFormReport, CancelOrTheRecoveredDeviceWritesNothing) {
  // Cancelled save dialog: no question, no file.
  Trigger("MenuSaveFileList");
  EXPECT_TRUE(env.boxes.boxes.empty());
  // A file on the device being recovered is refused.
  device.onSource = true;
  env.services.savePath = env.dir.File("list.txt");
  Trigger("MenuSaveFileList");
  EXPECT_FALSE(std::filesystem::exists(env.services.savePath));
  // The one box is the refusal; the recursive question did not come up.
  ASSERT_EQ(env.boxes.boxes.size(), 1u);
  EXPECT_EQ(env.boxes.boxes[0].text, "Cannot save on the same drive!");
  // A cancelled print dialog prints nothing and asks nothing.
  Trigger("MenuPrintFileList");
  EXPECT_EQ(env.services.printDialogs, 1);
  EXPECT_EQ(env.boxes.boxes.size(), 1u);
}

TEST_F(MainFormReport, PrintsLandscapeIntoAPdf) {
  if (!testsupport::HaveProgram("pdftotext") || !testsupport::HaveProgram("pdfinfo"))
    GTEST_SKIP() << "poppler-utils are needed";
  const std::string pdf = env.dir.File("list.pdf");
  env.services.printTo = pdf;
  env.boxes.answer = mrYes;
  Trigger("MenuPrintFileList");
  EXPECT_TRUE(env.services.printLandscape);

  // pdftotext shows runs of blanks as one blank.
  auto single = [](const std::string& text) { return std::regex_replace(text, std::regex(" +"), " "); };
  std::string text;
  // The -layout switch keeps a name and its size on one line, and "-" sends the text to standard
  // output, where Run collects it.
  ASSERT_EQ(testsupport::Run({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  // Both sides pass through single, so "c.jpg  4096" is looked for as "c.jpg 4096".
  text = single(text);
  for (const char* part : {"File List Report of drive: \"stick\"", "File content of directory: \"Root/docs/sub\"",
                           "c.jpg  4096", "a.txt  2048", "b.txt  10", "Device: image.img"})
    EXPECT_TRUE(Contains(text, single(part))) << part << "\n" << text;
  std::string info;
  ASSERT_EQ(testsupport::Run({"pdfinfo", pdf}, &info), 0);
  std::smatch size;
  ASSERT_TRUE(std::regex_search(info, size, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+))"))) << info;
  // Width comes first, so an A4 page passes as about 842 x 595 points and fails as 595 x 842.
  EXPECT_GT(std::stod(size[1]), std::stod(size[2]));  // landscape
}

}  // namespace
