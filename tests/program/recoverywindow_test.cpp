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
#include <QTabWidget>
#include <QTreeView>
#include <QtTest/QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/mainsurface.h"
#include "engine/model/drivelist.h"
#include "tests/program/programprocess.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"
#include "tests/program/windowscript.h"
#include "tests/support/lostdisk.h"
#include "tests/support/testsupport.h"
#include "ui/drivedialog.h"
#include "ui/forms.h"
#include "ui/inputwindow.h"
#include "ui/languagedialog.h"
#include "ui/mainform.h"
#include "ui/sectorrangewindow.h"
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
// A top folder of the tree to save whole instead (its row: 0 Root, 1
// Deleted), and how far its tree is expanded first (0 nothing, 1 one level,
// 2 everything).
constexpr const char* kTopVar = "RECOVERY_WINDOW_TOP";
constexpr const char* kExpandVar = "RECOVERY_WINDOW_EXPAND";
// "1": the volume is found by the quick scan of the image's device first;
// "2": by the full scan.
constexpr const char* kScanVar = "RECOVERY_WINDOW_SCAN";
// When set, the volume is the drive whose caption holds this text.
constexpr const char* kDriveVar = "RECOVERY_WINDOW_DRIVE";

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
  // The sector range of the quick scan: the whole device.
  script.Answering([](QWidget* modal) {
    auto* dialog = qobject_cast<TSectorRangeWindow*>(modal);
    if (!dialog) return false;
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"));
    if (!ok) return false;
    ok->click();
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
  const std::string top = Env(kTopVar);
  const int expand = std::atoi(Env(kExpandVar).c_str());
  const bool scan = Env(kScanVar) == "1" || Env(kScanVar) == "2";
  const char* const scanButton = Env(kScanVar) == "2" ? "ButtonFullScan" : "ButtonQuickScan";
  const QString drive = QString::fromStdString(Env(kDriveVar));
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
  // The branding starts the wizard at the end of the window's first
  // activation, which processes events on its way, so the wizard may show
  // some ticks after the window counts as activated. The user closes it and
  // works in the window itself; the window is free once the wizard has come
  // and gone (or has not come for two seconds) and the window is enabled.
  script.Then("wizard closed and window enabled",
              [wizardSeen = false, closing = false, since = std::chrono::steady_clock::now()]() mutable {
                if (WizardDialog && WizardDialog->isVisible()) {
                  wizardSeen = true;
                  if (closing) return false;
                  auto* close = WizardDialog->findChild<QPushButton*>(QStringLiteral("Button9"));
                  if (!close) return false;
                  closing = true;
                  TWindowScript::Later([close] { close->click(); });
                  return false;
                }
                closing = false;
                const bool waited = std::chrono::steady_clock::now() - since > std::chrono::seconds(2);
                return MainWindow->isEnabled() && (wizardSeen || waited);
              });
  script.Then("open drive", [] {
    Trigger(MainWindow, "MenuDrive");
    return true;
  });
  script.Then("drive dialog shown", [] { return DriveDlg && DriveDlg->isVisible() && DriveDlg->isEnabled(); });
  script.Then("open image", [] {
    Trigger(DriveDlg, "MenuOpenImagefile");
    return true;
  });
  // The image's device and drives are found by the image's name: the
  // machine's own disks (loop devices, device-mapper devices, disks of
  // other tests) are listed beside them, in any order.
  const QString imageDevice = QStringLiteral("Image file: ") + QFileInfo(QString::fromStdString(image)).fileName();
  if (scan) {
    script.Then("scan", [scanButton, imageDevice] {
      auto* pages = DriveDlg->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
      auto* devices = DriveDlg->findChild<QAbstractItemView*>(QStringLiteral("TreePhys"));
      auto* button = DriveDlg->findChild<QPushButton*>(QString::fromLatin1(scanButton));
      if (!DriveDlg->isVisible() || !pages || !devices || !button) return false;
      const QModelIndexList rows = devices->model()->match(devices->model()->index(0, 0), Qt::DisplayRole,
                                                           imageDevice, 1, Qt::MatchStartsWith);
      if (rows.isEmpty()) return false;
      pages->setCurrentIndex(1);
      ClickRow(devices, rows.front());
      if (!button->isEnabled()) return false;
      TWindowScript::Later([button] { button->click(); });
      return true;
    });
    script.Then("scan found the volume", [] {
      return DriveDlg->isVisible() && DriveDlg->isEnabled() && MainForm->DriveList &&
             MainForm->DriveList->HasLostDrives();
    });
  }
  script.Then("volume listed", [volume, drive, imageDevice] {
    auto* tree = DriveDlg->findChild<QAbstractItemView*>(QStringLiteral("TreeLog"));
    if (!DriveDlg->isVisible() || !tree) return false;
    // The volume-th of the drives on the image, in the order of the image.
    int seen = 0;
    for (int r = 0; r < tree->model()->rowCount(); ++r) {
      const QModelIndex row = tree->model()->index(r, 0);
      if (!row.data().toString().endsWith(QStringLiteral("on ") + imageDevice)) continue;
      if (!drive.isEmpty() && !row.data().toString().contains(drive)) continue;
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
  if (!top.empty()) {
    const int row = std::atoi(top.c_str());
    // Expands the top folder's tree as far as asked: one level, or until
    // no folder is left folded.
    script.Then("tree expanded", [row, expand] {
      auto* tree = MainWindow->findChild<QTreeView*>(QStringLiteral("TreeLeft"));
      const QModelIndex node = tree->model()->index(row, 0);
      if (expand == 0) return true;
      if (expand == 1) {
        tree->expand(node);
        return tree->isExpanded(node);
      }
      bool folded = false;
      std::vector<QModelIndex> open = {node};
      while (!open.empty()) {
        const QModelIndex index = open.back();
        open.pop_back();
        if (tree->model()->hasChildren(index) && !tree->isExpanded(index)) {
          tree->expand(index);
          folded = true;
        }
        for (int r = 0; r < tree->model()->rowCount(index); ++r) open.push_back(tree->model()->index(r, 0, index));
      }
      return !folded;
    });
    script.Then("top folder selected", [row] {
      auto* tree = MainWindow->findChild<QTreeView*>(QStringLiteral("TreeLeft"));
      const QModelIndex node = tree->model()->index(row, 0);
      tree->setFocus();
      ClickRow(tree, node);
      return tree->selectionModel()->isSelected(node) && MainWindow->isEnabled();
    });
  } else if (folder.isEmpty()) {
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
  if (top.empty()) script.Then("items selected", [select] {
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
  // The file arrives during the save, which disables the window until it
  // ends; saved may name it below a folder of any name.
  script.Then("saved", [destination, saved] {
    if (!MainWindow->isEnabled() || QApplication::activeModalWidget()) return false;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(destination, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = it->path().string();
      if (path.size() > saved.size() && path.compare(path.size() - saved.size(), saved.size(), saved) == 0 &&
          path[path.size() - saved.size() - 1] == '/')
        return true;
    }
    return false;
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

// Runs the named test of this program (of RecoveryWindow, unless the name
// holds its suite) from a copy of the program folder,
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
  const std::string filter = testName.find('.') == std::string::npos ? "RecoveryWindow." + testName : testName;
  // The program's U3 names are the machine's: the run gets a /dev/shm of its
  // own, so that a `recovery` the user runs keeps its own.
  const programtest::PrivateShm shm(root.File("shm.txt"));
  programtest::Process run(shm.Inside({app + "/program_tests", "--gtest_filter=" + filter}), env, cwd, output);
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

// ---------------------------------------------------------------------------
// Whole top folders saved from a just-opened volume: the saved files, their
// paths and bytes, against what mtools put on the volume and what rprobe
// save gives.

using FileMap = std::map<std::string, std::vector<uint8_t>>;

using lostdisk::FilesBelow;

std::vector<std::vector<uint8_t>> SortedContents(const FileMap& files) {
  std::vector<std::vector<uint8_t>> contents;
  for (const auto& [path, bytes] : files) contents.push_back(bytes);
  std::sort(contents.begin(), contents.end());
  return contents;
}

// The one folder the window's save made in destination.
std::string SavedTopFolder(const std::string& destination) {
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(destination))
    if (entry.is_directory()) folders.push_back(entry.path().string());
  EXPECT_EQ(folders.size(), 1u);
  return folders.empty() ? destination : folders.front();
}

enum class SaveLayout {
  Fat32Disk,     // MBR disk, FAT32 volume: Root with folders three levels deep
  Fat16Deleted,  // FAT16 volume with live and deleted files: Deleted
  ZeroedTable,   // the disk's first sector zeroed: the quick scan finds the volume
};

struct TopSaveCase {
  const char* name;
  SaveLayout layout;
  int expand;  // 0 nothing, 1 one level, 2 everything
};

void PrintTo(const TopSaveCase& c, std::ostream* os) { *os << c.name; }

class TopFolderSave : public ::testing::TestWithParam<TopSaveCase> {
 protected:
  // Puts a file of size bytes at path of the volume; it is expected below
  // the saved folder when expected is set.
  void Put(const std::string& path, size_t size, FileMap* expected) {
    const std::vector<uint8_t> bytes = RandomBytes(size, static_cast<uint32_t>(seed_++ * 7919));
    const std::string local = root.File("put.bin");
    testsupport::WriteFileBytes(local, bytes);
    ASSERT_EQ(Mtools({"mcopy", "-i", at, local, "::/" + path}), 0) << path;
    if (expected) (*expected)[path] = bytes;
  }
  void Folder(const std::string& path) { ASSERT_EQ(Mtools({"mmd", "-i", at, "::/" + path}), 0) << path; }

  // An MBR disk of one partition of sizeMiB at sector 2048, formatted.
  void MakeDisk(int sizeMiB, const char* fatBits, const char* type) {
    image = root.File("disk.img");
    testsupport::WriteFileBytes(image, {});
    ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(sizeMiB + 2) << 20), 0);
    testsupport::WriteFileText(root.File("layout"), "start=2048, size=" + std::to_string(sizeMiB * 2048) +
                                                        ", type=" + type + "\n");
    ASSERT_EQ(testsupport::Run({"sh", "-c", "sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh", image,
                                root.File("layout")}),
              0);
    ASSERT_EQ(testsupport::Run({"mkfs.fat", "-F", fatBits, "-n", "TESTVOL", "--offset", "2048", image,
                                std::to_string(sizeMiB * 1024)}),
              0);
    at = image + "@@" + std::to_string(2048 * 512);
    offset = "2048";
  }

  // Folders three levels deep and more, with a 2 MiB file, side by side
  // with other folders read and freed before and after them.
  void FillRoot() {
    for (const char* folder : {"WINDOWS", "WINDOWS/FONTS", "WINDOWS/SYSTEM32", "WINDOWS/SYSTEM32/CONFIG",
                               "WINDOWS/SYSTEM32/DRIVERS", "WINDOWS/SYSTEM32/DRIVERS/ETC", "PROGRAMS", "PROGRAMS/APP",
                               "PROGRAMS/APP/DATA", "DOCS", "DOCS/A", "DOCS/A/B", "DOCS/A/B/C"})
      Folder(folder);
    Put("TOP.TXT", 300, &expected);
    Put("WINDOWS/WIN.INI", 120, &expected);
    Put("WINDOWS/FONTS/ARIAL.TTF", 30000, &expected);
    Put("WINDOWS/SYSTEM32/CONFIG/SOFTWARE", 2 << 20, &expected);
    Put("WINDOWS/SYSTEM32/DRIVERS/ETC/HOSTS", 800, &expected);
    Put("PROGRAMS/APP/README.TXT", 4000, &expected);
    Put("PROGRAMS/APP/DATA/TABLE.DAT", 70000, &expected);
    Put("DOCS/A/B/C/NOTE.TXT", 2500, &expected);
  }

  // Live files, and deleted ones in the root, in live folders and in a
  // deleted folder tree; expected gets the deleted ones' bytes.
  void MakeDeletedVolume() {
    image = root.File("floppy.img");
    testsupport::WriteFileBytes(image, {});
    ASSERT_EQ(::truncate(image.c_str(), 16LL << 20), 0);
    ASSERT_EQ(testsupport::Run({"mkfs.fat", "-F", "16", "-n", "TESTVOL", image, "16384"}), 0);
    at = image;
    offset = "0";
    for (const char* folder : {"DOCS", "DOCS/SUB", "PICS", "OLD", "OLD/DEEP"}) Folder(folder);
    FileMap deleted;
    Put("KEEP.TXT", 1000, nullptr);
    Put("GONE.BIN", 21000, &deleted);
    Put("DOCS/LIVE.TXT", 3000, nullptr);
    Put("DOCS/GONE2.BIN", 17000, &deleted);
    Put("DOCS/SUB/LIVE2.TXT", 5000, nullptr);
    Put("DOCS/SUB/GONE3.BIN", 9000, &deleted);
    Put("PICS/P1.JPG", 40000, nullptr);
    Put("OLD/INNER.BIN", 33000, &deleted);
    Put("OLD/DEEP/X.BIN", 12000, &deleted);
    ASSERT_EQ(Mtools({"mdel", "-i", at, "::/GONE.BIN", "::/DOCS/GONE2.BIN", "::/DOCS/SUB/GONE3.BIN"}), 0);
    ASSERT_EQ(Mtools({"mdeltree", "-i", at, "::/OLD"}), 0);
    expected = deleted;
  }

  testsupport::TempDir root;
  std::string image, at, offset;
  FileMap expected;

 private:
  int seed_ = 1;
};

TEST_P(TopFolderSave, SavesEveryFileOfTheFolderAndNothingElse) {
  if (InnerRun()) {
    EXPECT_EQ(RunProgramWithScript(), 0);
    return;
  }
  if (!HaveTools()) GTEST_SKIP() << "dosfstools, mtools or fdisk missing";
  const TopSaveCase& c = GetParam();
  const bool deleted = c.layout == SaveLayout::Fat16Deleted;
  std::map<std::string, std::string> settings;
  switch (c.layout) {
    case SaveLayout::Fat32Disk:
      MakeDisk(34, "32", "c");
      FillRoot();
      settings = {{kPartitionedVar, "1"}, {kTopVar, "0"}, {kSavedVar, "SOFTWARE"}};
      break;
    case SaveLayout::Fat16Deleted:
      MakeDeletedVolume();
      settings = {{kPartitionedVar, "0"}, {kTopVar, "1"}, {kSavedVar, "GONE3.BIN"}};
      break;
    case SaveLayout::ZeroedTable:
      MakeDisk(16, "16", "6");
      FillRoot();
      ASSERT_EQ(testsupport::Run({"dd", "if=/dev/zero", "of=" + image, "bs=512", "count=1", "conv=notrunc",
                                  "status=none"}),
                0);
      settings = {{kPartitionedVar, "1"}, {kTopVar, "0"}, {kSavedVar, "SOFTWARE"}, {kScanVar, "1"}};
      break;
  }
  if (HasFatalFailure()) return;
  // Deleted files lose their first character.
  if (deleted) settings[kSavedVar] = "_ONE3.BIN";
  const std::string destination = root.File("saved"), probed = root.File("probed");
  ASSERT_EQ(mkdir(destination.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(probed.c_str(), 0700), 0);
  settings[kImageVar] = image;
  settings[kVolumeVar] = "0";
  settings[kDestinationVar] = destination;
  settings[kExpandVar] = std::to_string(c.expand);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  RunInProgramFolder(std::string(test->test_suite_name()) + "." + test->name(), settings, root);
  const FileMap saved = FilesBelow(SavedTopFolder(destination));

  std::string out;
  std::vector<std::string> probe = {testsupport::RprobeTool(), "save", image, probed, "--offset", offset};
  if (deleted) probe.push_back("--deleted");
  EXPECT_EQ(testsupport::Run(probe, &out), 0) << out;
  const FileMap probedFiles = FilesBelow(probed);
  if (deleted) {
    // The names lost their first characters; the bytes are the deleted
    // files' own, and the paths are those rprobe gives.
    EXPECT_EQ(SortedContents(saved), SortedContents(expected));
    EXPECT_EQ(saved, probedFiles);
  } else {
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(probedFiles, expected);
  }
}

// The drives a full scan rebuilds on a disk whose partition table (or also
// every boot sector) was zeroed, each chosen by its caption and saved from
// Root without expanding: every file of the volume it lies on is saved.
struct RebuiltSaveCase {
  const char* name;
  bool bootSectorsZeroed;
  const char* caption;
};

void PrintTo(const RebuiltSaveCase& c, std::ostream* os) { *os << c.name; }

class RebuiltDriveSave : public ::testing::TestWithParam<RebuiltSaveCase> {};

TEST_P(RebuiltDriveSave, SavesEveryFileOfTheVolumeFromRoot) {
  if (InnerRun()) {
    EXPECT_EQ(RunProgramWithScript(), 0);
    return;
  }
  static const lostdisk::LostDisk disk;
  if (!disk.Ok()) GTEST_SKIP() << disk.Why();
  const RebuiltSaveCase& c = GetParam();
  testsupport::TempDir root;
  const std::string destination = root.File("saved");
  ASSERT_EQ(mkdir(destination.c_str(), 0700), 0);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  RunInProgramFolder(std::string(test->test_suite_name()) + "." + test->name(),
                     {{kImageVar, c.bootSectorsZeroed ? disk.LostBoot() : disk.LostTable()},
                      {kPartitionedVar, "1"},
                      {kVolumeVar, "0"},
                      {kDestinationVar, destination},
                      {kTopVar, "0"},
                      {kExpandVar, "0"},
                      {kSavedVar, "e.bin"},
                      {kScanVar, "2"},
                      {kDriveVar, c.caption}},
                     root);
  const auto saved = lostdisk::ContentsBelow(destination);
  bool whole = false;
  for (const lostdisk::Volume& v : disk.Volumes()) whole = whole || saved == lostdisk::ContentsOf(v);
  EXPECT_TRUE(whole) << saved.size() << " distinct files saved";
}

INSTANTIATE_TEST_SUITE_P(
    FullScan, RebuiltDriveSave,
    ::testing::Values(RebuiltSaveCase{"NtfsRebuiltFromItsFolders", false, "NTFS (rebuilt), 7 Files"},
                      RebuiltSaveCase{"FatRebuiltFromItsFolders", false, "FAT (rebuilt), 7 Files"},
                      RebuiltSaveCase{"FatWithRebuiltBootSector", false, "SYSTEM (4) FAT (rebuilt)"},
                      RebuiltSaveCase{"FatRebuiltWithoutBootSectors", true, "FAT (rebuilt), 7 Files"}),
    [](const ::testing::TestParamInfo<RebuiltSaveCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Layouts, TopFolderSave,
    ::testing::Values(TopSaveCase{"Fat32RootOfDisk", SaveLayout::Fat32Disk, 0},
                      TopSaveCase{"Fat16DeletedNothingExpanded", SaveLayout::Fat16Deleted, 0},
                      TopSaveCase{"Fat16DeletedOneLevelExpanded", SaveLayout::Fat16Deleted, 1},
                      TopSaveCase{"Fat16DeletedAllExpanded", SaveLayout::Fat16Deleted, 2},
                      TopSaveCase{"RootOfQuickScanVolume", SaveLayout::ZeroedTable, 0}),
    [](const ::testing::TestParamInfo<TopSaveCase>& info) { return std::string(info.param.name); });

}  // namespace
