// The main window opening a FAT32 volume of 100,000 files (half of them
// deleted, in 100 folders) and showing its "Deleted" folder: the drive is
// mounted, put into both trees, the Deleted node selected and its list
// drawn. A second benchmark then shows every folder below Deleted, which
// reads every deleted entry of the volume as `rprobe list --deleted` does.
// The image is the one bench/engine/fat/compare_fls.sh makes in
// $TMPDIR/recovery-fat-bench (default /tmp); RECOVERY_FAT_BENCH_IMAGE names
// another one.
//
// BM_SaveFromWindow saves the one file of a FAT32 image (BIG.BIN, 1 GiB in
// the image that compare_fls.sh and bench/ui/compare_save.sh make) through
// the window as a user does: the file selected in the list, "Save to"
// triggered, the save dialog answered with the destination folder, and the
// progress window shown while the engine copies. The image is opened as the
// drive dialog opens an image file. RECOVERY_SAVE_BENCH_IMAGE names the
// image and RECOVERY_SAVE_BENCH_DEST the destination folder (default
// $TMPDIR/recovery-save-bench); the saved file is left there for checking.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/qtbenchmain.h"
#include "core/mainsurface.h"
#include "core/options.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdrive.h"
#include "tests/engine/fat/fatfixture.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"
#include "ui/qtprompts.h"
#include "ui/statuswindow.h"

namespace {

// The path the variable names, else default below $TMPDIR (or /tmp).
std::string PathFromEnvironment(const char* variable, const char* defaultBelowTmp) {
  if (const char* named = std::getenv(variable); named && *named) return named;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + defaultBelowTmp;
}

std::string ImagePath() { return PathFromEnvironment("RECOVERY_FAT_BENCH_IMAGE", "recovery-fat-bench/files.img"); }

// The drive dialog's choice without the dialog.
class TChosenDriveServices : public IMainFormServices {
 public:
  bool ChooseLanguage(int&) override { return false; }
  void ShowWelcome() override {}
  void ShowWelcomeStd() override {}
  bool ShowFind(TCustomDrive*) override { return false; }
  bool ShowDriveDialog(bool) override { return false; }
  TCustomDrive* ChosenDrive() override { return drive; }
  bool IsAdministrator() override { return true; }
  int32_t UserDefaultLangID() override { return 0x0409; }
  void EndProgram() override {}
  bool ViewFile(TViewMode, TStream&, const std::u16string&) override { return false; }
  void ShowAbout() override {}
  void ShowSystemInfo() override {}
  void ShowDeviceInfo(TDevice*) override {}
  bool EditProperties(TItemProperties&) override { return false; }
  TCustomDrive* drive = nullptr;
};

// Opens the image's drive in the window and shows its Deleted folder.
// Returns the mounted image (the window borrows its drive).
fattest::MountedImage OpenDeleted(TMainForm& form, TChosenDriveServices& services, const std::string& image) {
  fattest::MountedImage mounted = fattest::MountImage(image);
  services.drive = mounted.drive.get();
  form.OpenChosenDrive();
  form.SelectTreeLeftNode(form.NodeDeleted);
  QApplication::processEvents();
  return mounted;
}

void BM_OpenDeletedFolder(benchmark::State& state, bool everyFolder) {
  const std::string image = ImagePath();
  struct stat st {};
  if (stat(image.c_str(), &st) != 0) {
    state.SkipWithError(("no image at " + image + " (bench/engine/fat/compare_fls.sh makes it)").c_str());
    return;
  }
  TChosenDriveServices services;
  TMainForm form;
  form.SetServices(&services);
  MainForm = &form;
  // As the drive dialog leaves them for a FAT drive: follow FAT 1.
  form.Options->hasFAT = true;
  form.Options->useFAT = 1;
  form.resize(1000, 700);
  form.show();
  int64_t rows = 0;
  for (auto _ : state) {
    fattest::MountedImage mounted = OpenDeleted(form, services, image);
    rows = form.TreeRight->TopCount();
    if (everyFolder) {
      // Each folder below Deleted, shown as a double click would show it.
      TCustomDirectory* deleted = mounted.drive->DeletedDir.get();
      for (size_t i = 0; i < deleted->ChildCount(); ++i) {
        TCustomDirectory* folder = deleted->Child(i)->AsDirectory();
        if (!folder) continue;
        form.ShowFolder(folder);
        QApplication::processEvents();
        rows += form.TreeRight->TopCount();
      }
    }
    form.ClearTrees();
    form.currDrv = nullptr;
  }
  state.counters["rows"] = static_cast<double>(rows);
  MainForm = nullptr;
}

BENCHMARK_CAPTURE(BM_OpenDeletedFolder, deleted_node, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenDeletedFolder, every_deleted_folder, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// Answers the next save dialog with path as soon as it is up (polling as
// the user interface's tests do), as a user who types the path and confirms.
// Gives up after 5 s without a dialog. accepted receives the moment of the
// confirmation.
void AnswerSaveDialog(const QString& path, std::chrono::steady_clock::time_point& accepted) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, path, &accepted, polls = 0]() mutable {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog && ++polls < 1000) return;
    timer->stop();
    timer->deleteLater();
    if (!dialog) return;
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
    accepted = std::chrono::steady_clock::now();
    static_cast<QDialog*>(dialog)->accept();
  });
  timer->start();
}

// The row of the list that shows name, or -1.
int RowOf(const QAbstractItemView& list, const QString& name) {
  for (int r = 0; r < list.model()->rowCount(); ++r)
    if (list.model()->index(r, 0).data().toString() == name) return r;
  return -1;
}

void BM_SaveFromWindow(benchmark::State& state) {
  const std::string image = PathFromEnvironment("RECOVERY_SAVE_BENCH_IMAGE", "recovery-fat-bench/big.img");
  const std::string dest = PathFromEnvironment("RECOVERY_SAVE_BENCH_DEST", "recovery-save-bench");
  const QString name = QStringLiteral("BIG.BIN");
  TImageFileDevice device;
  device.BytesPerSector = 512;
  if (!device.OpenImageFile(image)) {
    state.SkipWithError(("no image at " + image + " (bench/ui/compare_save.sh makes it)").c_str());
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(dest, error);
  TFATdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, true)) {
    state.SkipWithError(("no FAT volume in " + image).c_str());
    return;
  }
  TChosenDriveServices services;
  services.drive = &drive;
  TMainForm form;
  form.SetServices(&services);
  MainForm = &form;
  TQtPrompts prompts;
  PromptSink = &prompts;
  TStatusWindow progress(StatusDialog);
  form.Options->hasFAT = true;
  form.Options->useFAT = 1;
  // The image lies on a disk of this machine, as the destination may.
  form.Options->allowSavingOnSameDevice = true;
  form.resize(1000, 700);
  form.show();
  form.OpenChosenDrive();
  QApplication::processEvents();
  auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("TreeRight"));
  const int row = list ? RowOf(*list, name) : -1;
  if (row < 0) {
    state.SkipWithError(("no BIG.BIN in the root of " + image).c_str());
  } else {
    list->setFocus();
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QAction* saveTo = form.findChild<QAction*>(QStringLiteral("MenuSaveTo"));
    const std::string saved = dest + "/BIG.BIN";
    int64_t bytes = 0;
    double copySeconds = 0;
    for (auto _ : state) {
      state.PauseTiming();
      ::unlink(saved.c_str());
      auto accepted = std::chrono::steady_clock::now();
      AnswerSaveDialog(QString::fromStdString(saved), accepted);
      state.ResumeTiming();
      saveTo->trigger();
      copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - accepted).count();
      state.PauseTiming();
      const std::uintmax_t size = std::filesystem::file_size(saved, error);
      if (error) {
        state.SkipWithError(("nothing saved at " + saved).c_str());
        break;
      }
      bytes += static_cast<int64_t>(size);
      state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
    // From the confirmation of the save dialog to the end of the save.
    state.counters["after_dialog_s"] = benchmark::Counter(copySeconds, benchmark::Counter::kAvgIterations);
  }
  form.ClearTrees();
  form.currDrv = nullptr;
  PromptSink = nullptr;
  MainForm = nullptr;
}

BENCHMARK(BM_SaveFromWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
