// The main window's "Find lost data" command over an NTFS volume made at
// test time whose free clusters hold copies of the records of a folder and
// its file, and over a FAT volume whose folder record in the root was
// overwritten: the search asks for the cluster range, runs under the
// progress dialog and shows what it found below the Lost node. On healthy
// FAT, NTFS and CD volumes the search finds nothing and says so.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QToolButton>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/statusdlg.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/ntfs/ntfslostfolders.h"
#include "tests/engine/fat/fatfixture.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"
#include "tests/support/casename.h"
#include "tests/support/scriptedprompts.h"
#include "tests/ui/mainformenv.h"
#include "ui/treemodel.h"

namespace {

using mainformtest::MainFormEnv;

// Runs "Find lost data" from the menu over the whole volume, as the range
// dialog offers it: the search asks once, ends with the window enabled and
// the progress dialog gone, and selects and expands the Lost node.
void FindLostDataFromTheMenu(MainFormEnv& env, TMainForm* form) {
  testsupport::ScriptedPrompts prompts;
  prompts.AnswerClusterRange(u"", u"");
  ASSERT_TRUE(env.Enabled("MenuFindLostData"));
  env.Item("MenuFindLostData")->trigger();
  EXPECT_EQ(prompts.pending(), 0u);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_FALSE(StatusDialog.Visible());
  ASSERT_NE(form->NodeLost, nullptr);
  EXPECT_TRUE(form->NodeLost->Selected());
  EXPECT_TRUE(form->NodeLost->Expanded());
}

class MainFormLostData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static uint64_t records[2] = {};
    volume_ = new ntfstest::NtfsVolume(8, 4096, [](const ntfstest::NtfsMount& m) {
      struct stat folder {}, file {};
      const bool ok = mkdir(m.File("Trip").c_str(), 0755) == 0 &&
                      ntfstest::PutFile(m.File("Trip/photo.jpg"), ntfstest::Pattern(3000, 4)) &&
                      stat(m.File("Trip").c_str(), &folder) == 0 && stat(m.File("Trip/photo.jpg").c_str(), &file) == 0;
      records[0] = folder.st_ino;
      records[1] = file.st_ino;
      return ok;
    });
    if (!volume_->Ok()) return;
    // The two records once more, in free clusters.
    auto mounted = ntfstest::MountImage(volume_->Image());
    const auto [free, length] = ntfstest::LongestFreeStretch(*mounted.drive);
    mounted = {};
    copied_ = length > 10 && ntfstest::WriteImageBytes(volume_->Image(), free * 4096,
                                                       ntfstest::RawMftRecord(volume_->Image(), records[0])) &&
              ntfstest::WriteImageBytes(volume_->Image(), (free + 5) * 4096,
                                        ntfstest::RawMftRecord(volume_->Image(), records[1]));
  }
  static void TearDownTestSuite() {
    delete volume_;
    volume_ = nullptr;
  }
  void SetUp() override {
    if (!volume_->Ok()) GTEST_SKIP() << volume_->Why();
    ASSERT_TRUE(copied_);
    mounted = ntfstest::MountImage(volume_->Image());
    ASSERT_TRUE(mounted.mounted);
    form = &env.Make();
    form->Options->FindLostFiles = false;
    form->Options->RebuildFolderStruc = true;
    env.services.chosenDrive = mounted.drive.get();
    form->OpenChosenDrive();
  }
  void TearDown() override { env.form.reset(); }

  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  // The names in the file list.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      names.push_back(List()->model()->index(r, 0).data().toString().toStdString());
    return names;
  }

  static ntfstest::NtfsVolume* volume_;
  static bool copied_;
  ntfstest::MountedImage mounted;
  MainFormEnv env{{{"enableFindLostData", "1"}, {"enableButtonFindLostData", "1"}}};
  TMainForm* form = nullptr;
};

ntfstest::NtfsVolume* MainFormLostData::volume_ = nullptr;
bool MainFormLostData::copied_ = false;

TEST_F(MainFormLostData, MenuCommandAsksForTheRangeAndShowsTheLostFolder) {
  FindLostDataFromTheMenu(env, form);
  if (HasFatalFailure()) return;
  // Lost's folder holds the root's placeholder with the folder and, merged
  // into it, the file.
  const std::string root = Utf16ToUtf8(NTFSPlaceholderName(5));
  EXPECT_EQ(ListedNames(), std::vector<std::string>{root});
  ASSERT_EQ(form->NodeLost->ChildCount(), 1);
  EXPECT_EQ(Utf16ToUtf8(form->NodeLost->Child(0)->Cell(0)), root);
  TCustomDirectory* placeholder = mounted.drive->LostDir->Child(0)->AsDirectory();
  ASSERT_EQ(placeholder->ChildCount(), 1u);
  TCustomDirectory* trip = placeholder->Child(0)->AsDirectory();
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(trip->Name, u"Trip");
  ASSERT_EQ(trip->ChildCount(), 1u);
  EXPECT_EQ(trip->Child(0)->Name, u"photo.jpg");
  EXPECT_EQ(env.log.Count("User selected: Find Lost Data"), 1);
}

TEST_F(MainFormLostData, CancelledRangeChangesNothing) {
  testsupport::ScriptedPrompts prompts;
  prompts.AnswerCancel(testsupport::PromptKind::ClusterRange);
  auto* button = env.form->findChild<QToolButton*>("ButtonFindLostData");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_EQ(prompts.pending(), 0u);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(mounted.drive->LostDir->ChildCount(), 0u);
  EXPECT_EQ(env.log.Count("TNTFSdrive.FindLostData: entered"), 0);
}

// A FAT16 volume with KEEP.TXT and the folder DIR (A.BIN), whose record in
// the root region is overwritten by a deleted record of an empty file.
class MainFormLostDataFat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fattest::HaveFatTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    const std::string image = dir.File("vol.img");
    ASSERT_TRUE(fattest::MakeFat(image, 16384, {"-F", "16", "-s", "1"}));
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/DIR"}), 0);
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/DIR/A.BIN", 5000, 2));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/KEEP.TXT", 100, 1));
    {
      auto intact = fattest::MountImage(image);
      ASSERT_TRUE(intact.mounted);
      for (const fattest::Listed& l : fattest::ListTree(*intact.drive))
        if (l.path == "DIR") dirCluster = static_cast<TFATDirectory*>(l.item)->Cluster;
      rootSector = intact.drive->FirstRootDirSecNum;
    }
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const size_t root = static_cast<size_t>(rootSector) * 512;
    bool overwritten = false;
    for (size_t at = root; at + 32 <= std::min(bytes.size(), root + 16384); at += 32)
      if (std::memcmp(&bytes[at], "DIR        ", 11) == 0) {
        std::memcpy(&bytes[at], "\xE5OTHER  TXT", 11);
        std::fill(bytes.begin() + static_cast<long>(at) + 11, bytes.begin() + static_cast<long>(at) + 32, 0);
        overwritten = true;
      }
    ASSERT_TRUE(overwritten);
    testsupport::WriteFileBytes(image, bytes);
    mounted = fattest::MountImage(image);
    ASSERT_TRUE(mounted.mounted);
    form = &env.Make();
    form->Options->FindLostFiles = false;
    env.services.chosenDrive = mounted.drive.get();
    form->OpenChosenDrive();
  }
  void TearDown() override { env.form.reset(); }

  testsupport::TempDir dir;
  uint32_t dirCluster = 0;
  uint32_t rootSector = 0;
  fattest::MountedImage mounted;
  MainFormEnv env{{{"enableFindLostData", "1"}, {"enableButtonFindLostData", "1"}}};
  TMainForm* form = nullptr;
};

TEST_F(MainFormLostDataFat, MenuCommandShowsTheOverwrittenFolderInLost) {
  FindLostDataFromTheMenu(env, form);
  if (HasFatalFailure()) return;
  // The lost folder by its cluster; the live root region is no lost data.
  const std::string folder = "cluster " + std::to_string(dirCluster);
  std::vector<std::string> nodes;
  for (int i = 0; i < form->NodeLost->ChildCount(); ++i) nodes.push_back(Utf16ToUtf8(form->NodeLost->Child(i)->Cell(0)));
  EXPECT_EQ(nodes, (std::vector<std::string>{folder}));
  TCustomDirectory* placeholder = nullptr;
  for (size_t i = 0; i < mounted.drive->LostDir->ChildCount(); ++i)
    if (mounted.drive->LostDir->Child(i)->GetName() == Utf8ToUtf16(folder))
      placeholder = mounted.drive->LostDir->Child(i)->AsDirectory();
  ASSERT_NE(placeholder, nullptr);
  if (!placeholder->Children) placeholder->TryReadChildren();
  ASSERT_EQ(placeholder->ChildCount(), 1u);
  EXPECT_EQ(placeholder->Child(0)->GetName(), u"A.BIN");
  EXPECT_EQ(placeholder->Child(0)->AsFile()->Size, 5000);
}

// A healthy volume made at test time, mounted over its image.
struct HealthyVolume {
  std::unique_ptr<TDevice> device;
  std::unique_ptr<TCustomDrive> drive;
  std::string skip;  // why the volume could not be made here
};

// The volume of a fixture's mounted image; no drive when the mount failed.
template <class Mounted>
HealthyVolume FromMounted(Mounted mounted) {
  HealthyVolume v;
  if (!mounted.mounted) return v;
  v.device = std::move(mounted.device);
  v.drive = std::move(mounted.drive);
  return v;
}

HealthyVolume Skipped(const char* why) {
  HealthyVolume v;
  v.skip = why;
  return v;
}

HealthyVolume HealthyFat(const testsupport::TempDir& dir) {
  const std::string image = dir.File("fat.img");
  if (!fattest::HaveFatTools()) return Skipped("mkfs.fat and mtools are needed");
  if (!fattest::MakeFat(image, 8192, {"-F", "16", "-s", "1"}) || !fattest::PutFile(dir, image, "::/KEEP.TXT", 3000, 1))
    return {};
  return FromMounted(fattest::MountImage(image));
}

HealthyVolume HealthyNtfs(const testsupport::TempDir& dir) {
  const std::string image = dir.File("ntfs.img");
  if (!ntfstest::HaveNtfsTools()) return Skipped("mkntfs is needed");
  if (!ntfstest::MakeNtfs(image, 8)) return {};
  return FromMounted(ntfstest::MountImage(image));
}

HealthyVolume HealthyCd(const testsupport::TempDir& dir) {
  HealthyVolume v;
  if (!testsupport::HaveProgram("xorriso")) return Skipped("xorriso is needed");
  const std::string src = dir.File("src");
  mkdir(src.c_str(), 0755);
  testsupport::WriteFileText(src + "/note.txt", "on the disc");
  const std::string image = dir.File("disc.iso");
  if (testsupport::RunQuiet({"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J", "-o", image, src}) != 0)
    return v;
  auto device = std::make_unique<TImageFileDevice>();
  if (!device->OpenImageFile(image)) return v;
  auto drive = std::make_unique<TCDFSDrive>();
  drive->Device = device.get();
  if (!drive->MountDrive(true, true)) return v;
  v.device = std::move(device);
  v.drive = std::move(drive);
  return v;
}

struct NothingLostCase {
  const char* name;
  std::function<HealthyVolume(const testsupport::TempDir&)> make;
  // Answers the range dialog of the menu command.
  std::function<void(testsupport::ScriptedPrompts&)> range;
};

// The whole volume as the cluster range dialog offers it.
void WholeVolume(testsupport::ScriptedPrompts& prompts) { prompts.AnswerClusterRange(u"", u""); }
// The data track after its volume descriptors (the disc itself is a find at
// sector 0).
void PastTheDescriptors(testsupport::ScriptedPrompts& prompts) { prompts.AnswerCDRange(0, u"20", u""); }

void PrintTo(const NothingLostCase& c, std::ostream* os) { *os << c.name; }

class MainFormNothingLost : public ::testing::TestWithParam<NothingLostCase> {
 protected:
  void TearDown() override { env.form.reset(); }

  testsupport::TempDir dir;
  MainFormEnv env{{{"enableFindLostData", "1"}, {"enableButtonFindLostData", "1"}}};
};

// The menu command's search over a range without lost data ends with the
// information box, whatever the file system.
TEST_P(MainFormNothingLost, SearchThatFindsNothingSaysSo) {
  HealthyVolume volume = GetParam().make(dir);
  if (!volume.skip.empty()) GTEST_SKIP() << volume.skip;
  ASSERT_NE(volume.drive, nullptr);
  TMainForm* form = &env.Make();
  form->Options->FindLostFiles = false;
  env.services.chosenDrive = volume.drive.get();
  form->OpenChosenDrive();
  testsupport::ScriptedPrompts prompts;
  GetParam().range(prompts);
  prompts.AnswerMessageBox(mrOk);
  env.Item("MenuFindLostData")->trigger();
  EXPECT_EQ(prompts.pending(), 0u);
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[1].kind, testsupport::PromptKind::MessageBox);
  EXPECT_EQ(Utf16ToUtf8(prompts.asked()[1].text), "The search found no lost folders or files on this drive.");
  EXPECT_TRUE(form->isEnabled());
  EXPECT_FALSE(StatusDialog.Visible());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MainFormNothingLost,
                         ::testing::Values(NothingLostCase{"FAT", HealthyFat, WholeVolume},
                                           NothingLostCase{"NTFS", HealthyNtfs, WholeVolume},
                                           NothingLostCase{"CD", HealthyCd, PastTheDescriptors}),
                         [](const ::testing::TestParamInfo<NothingLostCase>& info) {
                           return testsupport::CaseName(info.param.name);
                         });

}  // namespace
