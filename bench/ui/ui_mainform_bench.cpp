// The main window opening a FAT32 volume of 100,000 files (half of them
// deleted, in 100 folders) and showing its "Deleted" folder: the drive is
// mounted, put into both trees, the Deleted node selected and its list
// drawn. A second benchmark then shows every folder below Deleted, which
// reads every deleted entry of the volume as `rprobe list --deleted` does.
// The image is the one bench/engine/fat/compare_fls.sh makes in
// $TMPDIR/recovery-fat-bench (default /tmp); RECOVERY_FAT_BENCH_IMAGE names
// another one.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/qtbenchmain.h"
#include "core/mainsurface.h"
#include "core/options.h"
#include "engine/fat/fatdrive.h"
#include "tests/engine/fat/fatfixture.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"

namespace {

std::string ImagePath() {
  if (const char* named = std::getenv("RECOVERY_FAT_BENCH_IMAGE"); named && *named) return named;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/recovery-fat-bench/files.img";
}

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

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
