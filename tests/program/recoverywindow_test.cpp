// Recovers files through the real windows of `recovery`: the test copies the
// program folder and this test program into a private folder and runs
// itself there with a fresh home, so that the program's own start-up finds
// its branding library and data files. Inside, the start-up sequence runs as
// the program runs it, and a script does what a user does: answers the first
// start's language question, opens the drive dialog, opens a sector image,
// picks a volume, opens a folder (the Deleted folder, or a folder of the
// volume's root with the Enter key), selects items there and saves them. The
// outer test then compares the saved files with the originals.
#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QtTest/QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/mainsurface.h"
#include "tests/program/programprocess.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"
#include "tests/program/windowscript.h"
#include "tests/support/testsupport.h"
#include "ui/drivedialog.h"
#include "ui/forms.h"
#include "ui/inputwindow.h"
#include "ui/languagedialog.h"
#include "ui/mainform.h"
#include "ui/startup.h"
#include "ui/welcomedialogstd.h"
#include "ui/wizarddialog.h"

namespace {

using namespace std::chrono_literals;
using programtest::TWindowScript;

// Set in the inner run: the image to open, whether it has a partition table,
// the volume to pick (its position in the drive dialog's list) and the
// folder to save into.
constexpr const char* kImageVar = "RECOVERY_WINDOW_IMAGE";
constexpr const char* kPartitionedVar = "RECOVERY_WINDOW_PARTITIONED";
constexpr const char* kVolumeVar = "RECOVERY_WINDOW_VOLUME";
constexpr const char* kDestinationVar = "RECOVERY_WINDOW_DESTINATION";
// The folder of the root to open (empty: the Deleted folder), the names to
// select there (separated by "/"), and the saved file whose arrival ends
// the save.
constexpr const char* kFolderVar = "RECOVERY_WINDOW_FOLDER";
constexpr const char* kSelectVar = "RECOVERY_WINDOW_SELECT";
constexpr const char* kSavedVar = "RECOVERY_WINDOW_SAVED";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The fixtures: FAT volumes made by mkfs.fat and mtools, with a file and a
// folder deleted by mtools.

struct Originals {
  std::vector<uint8_t> gone, inner;
};

bool HaveTools() {
  for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mdel", "mdeltree", "sfdisk"})
    if (!testsupport::HaveProgram(tool)) return false;
  return true;
}

int Mtools(std::vector<std::string> argv) {
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  return testsupport::Run(argv);
}

// Writes a FAT volume of sizeMiB into image at byte offset with a live file,
// a deleted file and a deleted folder holding a file. seed varies the data.
void MakeVolume(const std::string& dir, const std::string& image, uint64_t offset, int sizeMiB, const char* fatBits,
                uint32_t seed, Originals& data) {
  data.gone = RandomBytes(100000 + seed, seed);
  data.inner = RandomBytes(50000 + seed, seed + 7);
  testsupport::WriteFileBytes(dir + "/gone.bin", data.gone);
  testsupport::WriteFileBytes(dir + "/inner.bin", data.inner);
  testsupport::WriteFileText(dir + "/keep.txt", "still here\n");
  ASSERT_EQ(testsupport::Run({"mkfs.fat", "-F", fatBits, "-n", "TESTVOL", "--offset", std::to_string(offset / 512),
                              image, std::to_string(sizeMiB * 1024)}),
            0);
  const std::string at = image + "@@" + std::to_string(offset);
  ASSERT_EQ(Mtools({"mcopy", "-i", at, dir + "/keep.txt", dir + "/gone.bin", "::/"}), 0);
  ASSERT_EQ(Mtools({"mmd", "-i", at, "::/OLD"}), 0);
  ASSERT_EQ(Mtools({"mcopy", "-i", at, dir + "/inner.bin", "::/OLD/"}), 0);
  ASSERT_EQ(Mtools({"mdel", "-i", at, "::/gone.bin"}), 0);
  ASSERT_EQ(Mtools({"mdeltree", "-i", at, "::/OLD"}), 0);
}

// ---------------------------------------------------------------------------
// The inner run: the program's start-up with the script.

QModelIndex FindRow(QAbstractItemView* view, const QString& text) {
  QAbstractItemModel* model = view->model();
  std::vector<QModelIndex> open = {QModelIndex()};
  while (!open.empty()) {
    QModelIndex parent = open.back();
    open.pop_back();
    for (int r = 0; r < model->rowCount(parent); ++r) {
      QModelIndex index = model->index(r, 0, parent);
      if (index.data().toString() == text) return index;
      open.push_back(index);
    }
  }
  return {};
}

// Clicks a row of a tree or list as a user does.
void ClickRow(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
}

void Trigger(QObject* window, const char* actionName) {
  QAction* action = window->findChild<QAction*>(QString::fromLatin1(actionName));
  ASSERT_NE(action, nullptr) << actionName;
  ASSERT_TRUE(action->isEnabled()) << actionName;
  TWindowScript::Later([action] { action->trigger(); });
}

void AnswerModals(TWindowScript& script, bool partitioned, const std::string& image, const std::string& destination) {
  // The first start asks for the language: English.
  script.Answering([](QWidget* modal) {
    auto* dialog = qobject_cast<TLanguageDialog*>(modal);
    if (!dialog) return false;
    QList<QListWidgetItem*> english = dialog->ListBox1()->findItems(QStringLiteral("English"), Qt::MatchStartsWith);
    if (!english.isEmpty()) dialog->ListBox1()->setCurrentItem(english.front());
    dialog->OkButton()->click();
    return true;
  });
  // The image file, and the destination folder of the save.
  script.Answering([image, destination](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    // Typed into the name field, as a user does.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return false;
    if (dialog->acceptMode() == QFileDialog::AcceptOpen) {
      edit->setText(QString::fromStdString(image));
    } else {
      // The destination folder, keeping the name the dialog proposes.
      edit->setText(QString::fromStdString(destination) + QLatin1Char('/') + QFileInfo(edit->text()).fileName());
    }
    static_cast<QDialog*>(dialog)->accept();
    return true;
  });
  // The image's sector size: the default.
  script.Answering([](QWidget* modal) {
    auto* dialog = qobject_cast<TInputWindow*>(modal);
    if (!dialog) return false;
    dialog->accept();
    return true;
  });
  // The save dialog's own questions about the chosen name.
  script.Answering([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || box->windowTitle() != QStringLiteral("Select Directory...")) return false;
    std::fprintf(stderr, "save dialog asks: %s\n", box->text().toLocal8Bit().constData());
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QMessageBox::YesRole || box->buttonRole(button) == QMessageBox::AcceptRole) {
        button->click();
        return true;
      }
    return false;
  });
  // Whether the image has a partition table.
  script.Answering([partitioned](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->text().contains(QStringLiteral("partition table"))) return false;
    const QMessageBox::ButtonRole answer = partitioned ? QMessageBox::YesRole : QMessageBox::NoRole;
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == answer) {
        button->click();
        return true;
      }
    ADD_FAILURE() << "the partition-table question has no answer button";
    box->close();
    return true;
  });
}

int RunProgramWithScript() {
  const std::string image = Env(kImageVar), destination = Env(kDestinationVar);
  const bool partitioned = Env(kPartitionedVar) == "1";
  const int volume = std::atoi(Env(kVolumeVar).c_str());
  const QString folder = QString::fromStdString(Env(kFolderVar));
  const QStringList select = QString::fromStdString(Env(kSelectVar)).split(QLatin1Char('/'));
  const std::string saved = Env(kSavedVar);
  static int argc = 1;
  static char name[] = "program_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TWindowScript script(40s);
  AnswerModals(script, partitioned, image, destination);

  script.Then("main window activated", [] { return MainWindow && MainWindow->Activated() && MainWindow->isVisible(); });
  script.Then("welcome dialog closed", [] {
    if (WelcomeDialogStd && WelcomeDialogStd->isVisible()) WelcomeDialogStd->close();
    return true;
  });
  // The branding starts the wizard; the user closes it and works in the
  // window itself.
  script.Then("wizard closed", [] {
    if (WizardDialog && WizardDialog->isVisible()) {
      auto* close = WizardDialog->findChild<QPushButton*>(QStringLiteral("Button9"));
      if (!close) return false;
      TWindowScript::Later([close] { close->click(); });
    }
    return true;
  });
  script.Then("window enabled", [] { return MainWindow->isEnabled() && !(WizardDialog && WizardDialog->isVisible()); });
  script.Then("open drive", [] {
    Trigger(MainWindow, "MenuDrive");
    return true;
  });
  script.Then("drive dialog shown", [] { return DriveDlg && DriveDlg->isVisible() && DriveDlg->isEnabled(); });
  script.Then("open image", [] {
    Trigger(DriveDlg, "MenuOpenImagefile");
    return true;
  });
  script.Then("volume listed", [volume] {
    auto* tree = DriveDlg->findChild<QAbstractItemView*>(QStringLiteral("TreeLog"));
    if (!DriveDlg->isVisible() || !tree) return false;
    // The image's drives follow those of this computer's volumes.
    int seen = 0;
    for (int r = 0; r < tree->model()->rowCount(); ++r) {
      const QModelIndex row = tree->model()->index(r, 0);
      if (!row.data().toString().contains(QStringLiteral("on Image file: "))) continue;
      if (seen++ < volume) continue;
      ClickRow(tree, row);
      return true;
    }
    return false;
  });
  script.Then("OK", [] {
    auto* ok = DriveDlg->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    if (!ok || !ok->isEnabled()) return false;
    TWindowScript::Later([ok] { ok->click(); });
    return true;
  });
  script.Then("drive opened", [] { return MainForm->currDrv && MainForm->NodeDeleted && MainWindow->isEnabled(); });
  if (folder.isEmpty()) {
    script.Then("Deleted folder shown", [] {
      auto* tree = MainWindow->findChild<QTreeView*>(QStringLiteral("TreeLeft"));
      const QModelIndex deleted = tree->model()->index(1, 0);
      ClickRow(tree, deleted);
      return tree->selectionModel()->isSelected(deleted);
    });
  } else {
    script.Then("folder opened", [folder] {
      auto* list = MainWindow->findChild<QAbstractItemView*>(QStringLiteral("TreeRight"));
      const QModelIndex row = FindRow(list, folder);
      if (!row.isValid()) return false;
      list->setFocus();
      ClickRow(list, row);
      QTest::keyClick(list, Qt::Key_Return);
      return true;
    });
  }
  script.Then("items selected", [select] {
    auto* list = MainWindow->findChild<QAbstractItemView*>(QStringLiteral("TreeRight"));
    std::vector<QModelIndex> rows;
    for (const QString& name : select) {
      rows.push_back(FindRow(list, name));
      if (!rows.back().isValid()) return false;
    }
    list->setFocus();
    for (size_t i = 0; i < rows.size(); ++i) ClickRow(list, rows[i], i ? Qt::ControlModifier : Qt::NoModifier);
    return list->selectionModel()->selectedRows().size() == select.size();
  });
  script.Then("save", [] {
    Trigger(MainWindow, "MenuSaveTo");
    return true;
  });
  script.Then("saved", [destination, saved] {
    struct stat st {};
    return MainWindow->isEnabled() && !QApplication::activeModalWidget() &&
           ::stat((destination + "/" + saved).c_str(), &st) == 0;
  });
  script.Then("close", [] {
    TWindowScript::Later([] { MainWindow->close(); });
    return true;
  });

  script.Start();
  int code = 0;
  {
    TStartup startup(app, {});
    code = startup.Execute();
  }
  EXPECT_TRUE(script.Finished());
  return code;
}

// ---------------------------------------------------------------------------
// The outer run.

// Runs the named test of this program from a copy of the program folder,
// with the fixture's settings; the output of the run on failure.
void RunInProgramFolder(const std::string& testName, const std::map<std::string, std::string>& settings,
                        const testsupport::TempDir& root) {
  const std::string app = root.File("app"), cwd = root.File("cwd");
  ASSERT_EQ(testsupport::Run({"cp", "-a", std::string(TEST_APP_DIR), app}), 0);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(testsupport::Run({"cp", self, app + "/program_tests"}), 0);
  ASSERT_EQ(mkdir(cwd.c_str(), 0700), 0);
  std::map<std::string, std::string> env = programtest::FreshUserEnvironment(root.Path());
  env.insert(settings.begin(), settings.end());
  // The image and the destination lie on one disk of the test machine: the
  // user allows saving there, as the options dialog lets one do.
  const std::string config = env["XDG_CONFIG_HOME"] + "/SALVIQ";
  ASSERT_EQ(testsupport::Run({"mkdir", "-p", config}), 0);
  testsupport::WriteFileText(config + "/settings.ini",
                             "[HKEY_CURRENT_USER\\Software\\Salviq\\Recovery]\nallowSavingOnSameDevice=1\n");
  const std::string output = root.File("output.txt");
  programtest::Process run({app + "/program_tests", "--gtest_filter=RecoveryWindow." + testName}, env, cwd, output);
  ASSERT_GT(run.Pid(), 0);
  const int status = run.WaitExit(300s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << "\n"
      << programtest::ReadText(output) << "\n--- session log ---\n"
      << programtest::ReadText(cwd + "/zqv_session_log.txt");
}

bool InnerRun() { return !Env(kImageVar).empty(); }

// The settings of a FAT case: the deleted file and folder of the Deleted
// folder are saved.
std::map<std::string, std::string> FatSettings(const std::string& image, const char* partitioned, const char* volume,
                                               const std::string& destination) {
  return {{kImageVar, image},           {kPartitionedVar, partitioned},
          {kVolumeVar, volume},         {kDestinationVar, destination},
          {kSelectVar, "_one.bin/_LD"}, {kSavedVar, "_LD/_nner.bin"}};
}

void ExpectSaved(const std::string& destination, const Originals& data) {
  EXPECT_EQ(testsupport::ReadFileBytes(destination + "/_one.bin"), data.gone);
  EXPECT_EQ(testsupport::ReadFileBytes(destination + "/_LD/_nner.bin"), data.inner);
}

TEST(RecoveryWindow, SavesDeletedFileAndFolderOfFatImage) {
  if (InnerRun()) {
    EXPECT_EQ(RunProgramWithScript(), 0);
    return;
  }
  if (!HaveTools()) GTEST_SKIP() << "dosfstools, mtools or fdisk missing";
  testsupport::TempDir root;
  const std::string image = root.File("floppy.img"), destination = root.File("saved");
  ASSERT_EQ(mkdir(destination.c_str(), 0700), 0);
  testsupport::WriteFileBytes(image, {});
  ASSERT_EQ(::truncate(image.c_str(), 16LL << 20), 0);
  Originals data;
  MakeVolume(root.Path(), image, 0, 16, "16", 1, data);
  RunInProgramFolder("SavesDeletedFileAndFolderOfFatImage",
                     FatSettings(image, "0", "0", destination), root);
  ExpectSaved(destination, data);
}

TEST(RecoveryWindow, SavesFromSecondPartitionOfDiskImage) {
  if (InnerRun()) {
    EXPECT_EQ(RunProgramWithScript(), 0);
    return;
  }
  if (!HaveTools()) GTEST_SKIP() << "dosfstools, mtools or fdisk missing";
  testsupport::TempDir root;
  const std::string image = root.File("disk.img"), destination = root.File("saved");
  ASSERT_EQ(mkdir(destination.c_str(), 0700), 0);
  testsupport::WriteFileBytes(image, {});
  ASSERT_EQ(::truncate(image.c_str(), 80LL << 20), 0);
  testsupport::WriteFileText(root.File("layout"), "start=2048, size=32768, type=6\nstart=36864, size=69632, type=c\n");
  ASSERT_EQ(testsupport::Run({"sh", "-c", "sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh", image,
                              root.File("layout")}),
            0);
  Originals first, second;
  MakeVolume(root.Path(), image, 2048ull * 512, 16, "16", 3, first);
  MakeVolume(root.Path(), image, 36864ull * 512, 34, "32", 5, second);
  RunInProgramFolder("SavesFromSecondPartitionOfDiskImage",
                     FatSettings(image, "1", "1", destination), root);
  ExpectSaved(destination, second);
}

// The pieces of a file's unnamed data as istat lists its clusters.
int DataPieces(const std::string& image, const std::string& inode) {
  std::string stat;
  if (testsupport::Run({"istat", image, inode.substr(0, inode.find('-'))}, &stat) != 0) return 0;
  const size_t data = stat.find("Type: $DATA (128-");
  if (data == std::string::npos) return 0;
  std::istringstream clusters(stat.substr(stat.find('\n', data) + 1));
  int pieces = 0;
  long long previous = -2;
  for (long long cluster = 0; clusters >> cluster; previous = cluster)
    if (cluster != previous + 1) ++pieces;
  return pieces;
}

// An NTFS volume whose folder "docs" holds a file in many pieces (written
// into the gaps between kept fillers) and, after the folder was marked
// compressed, a compressed file; both are saved through the windows and
// compared with the originals and with what icat reads.
TEST(RecoveryWindow, SavesCompressedAndFragmentedFilesOfNtfsImage) {
  if (InnerRun()) {
    EXPECT_EQ(RunProgramWithScript(), 0);
    return;
  }
  if (!ntfstest::HaveNtfsTools() || !ntfstest::HaveSleuthKit()) GTEST_SKIP() << "ntfs-3g or The Sleuth Kit missing";
  std::vector<uint8_t> fragmented;
  const std::vector<uint8_t> compressed = ntfstest::TextBytes(300000, 12);
  const ntfstest::NtfsVolume volume(8, 4096, [&](const ntfstest::NtfsMount& m) {
    const int64_t free = ntfstest::FillAndPunchHoles(m.File("fillers"), 16384);
    if (free <= 0 || mkdir(m.File("docs").c_str(), 0755) != 0) return false;
    fragmented = RandomBytes(static_cast<size_t>(free * 3 / 4), 11);
    return ntfstest::PutFile(m.File("docs/frag.bin"), fragmented) && ntfstest::MakeCompressedFolder(m.File("docs")) &&
           ntfstest::PutFile(m.File("docs/report.txt"), compressed);
  });
  if (!volume.Ok()) GTEST_SKIP() << volume.Why();
  const auto entries = ntfstest::TskEntries(volume.Image());
  ASSERT_TRUE(entries.count("docs/frag.bin") && entries.count("docs/report.txt"));
  std::string stat;
  ASSERT_EQ(testsupport::Run({"istat", volume.Image(), entries.at("docs/report.txt").inode}, &stat), 0);
  ASSERT_NE(stat.find("Compressed"), std::string::npos) << stat;
  ASSERT_GT(DataPieces(volume.Image(), entries.at("docs/frag.bin").inode), 1);

  testsupport::TempDir root;
  const std::string destination = root.File("saved");
  ASSERT_EQ(mkdir(destination.c_str(), 0700), 0);
  RunInProgramFolder("SavesCompressedAndFragmentedFilesOfNtfsImage",
                     {{kImageVar, volume.Image()},
                      {kPartitionedVar, "0"},
                      {kVolumeVar, "0"},
                      {kDestinationVar, destination},
                      {kFolderVar, "docs"},
                      {kSelectVar, "frag.bin/report.txt"},
                      {kSavedVar, "report.txt"}},
                     root);
  EXPECT_EQ(testsupport::ReadFileBytes(destination + "/frag.bin"), fragmented);
  EXPECT_EQ(testsupport::ReadFileBytes(destination + "/report.txt"), compressed);
  EXPECT_EQ(testsupport::ReadFileBytes(destination + "/frag.bin"),
            ntfstest::TskBytes(volume.Image(), entries.at("docs/frag.bin").inode));
  EXPECT_EQ(testsupport::ReadFileBytes(destination + "/report.txt"),
            ntfstest::TskBytes(volume.Image(), entries.at("docs/report.txt").inode));
}

}  // namespace
