// The common set-up of the saving tests: a fake drive, a scripted user, a
// temporary destination and a save environment whose free space, volumes,
// guard and program starts the test controls.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/statusdlg.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "modelfixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

namespace savetest {

struct StartedProgram {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
};

class SaveTest : public modeltest::ModelTest {
 protected:
  SaveTest() {
    SaveOptions = TSaveOptions();
    SaveContext = TSaveContext();
    ::mkdir(Out().c_str(), 0755);
    TSaveEnvironment& env = SaveEnvironment();
    env.FreeSpace = [this](const std::string&) { return freeSpace; };
    env.IsNetworkFolder = [](const std::string&) { return false; };
    env.Volumes = [] { return std::vector<TSaveVolume>(); };
    env.OnSourceDisk = [this](const TCustomDrive&, const std::string& folder) {
      return !guarded.empty() && folder.rfind(guarded, 0) == 0;
    };
    env.ProgramFolder = [this] { return dir.File("prog/"); };
    env.DocumentsFolder = [this] { return dir.File("docs"); };
    env.DesktopFolder = [this] { return dir.File("desk"); };
    env.StartProgram = [this](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
      started.push_back({p, a, f});
      return startResult;
    };
    env.OpenDocument = [this](const std::string& d, const std::string&) {
      opened.push_back(d);
      return 0;
    };
  }
  ~SaveTest() override {
    ResetSaveEnvironment();
    SaveOptions = TSaveOptions();
    SaveContext = TSaveContext();
    StatusDialog.Cancel = false;
  }

  // The destination folder ending in "/".
  std::string Out() const { return dir.File("out/"); }
  // A file below the root with content and DOS times.
  testsupport::FakeFile* AddFile(std::u16string_view path, const std::string& content) {
    auto* file = static_cast<testsupport::FakeFile*>(Add(path, static_cast<int64_t>(content.size())));
    file->Content = content;
    return file;
  }
  // Puts a row for each item into the file list, selected.
  void Select(std::initializer_list<TCustomItem*> items) {
    for (TCustomItem* item : items) {
      auto* row = static_cast<testsupport::FakeTreeNode*>(form.rightTree.AddNode(nullptr));
      row->SetData(item);
      row->selected = true;
    }
  }
  // Prepares the context as SaveTreeItems does before its first row.
  void StartSave(bool autoRename) {
    SaveContext.StatusDialog = &StatusDialog;
    SaveContext.Recursive = true;
    SaveContext.AutoRename = autoRename;
    SaveOptions.AutoRenameDuplicates = autoRename;
  }
  static std::string Read(const std::string& path) {
    auto bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  testsupport::TempDir dir;
  testsupport::ScriptedPrompts prompts;
  int64_t freeSpace = int64_t{1} << 40;
  std::string guarded;  // folders below this path count as on the source disk
  int startResult = 42;
  std::vector<StartedProgram> started;
  std::vector<std::string> opened;
};

}  // namespace savetest
