// The small modal prompts that the engine and the drive dialog raise: the
// read/write-error prompt, the number prompt, the FAT-copy choice and the
// destination-folder choice (the range dialogs have headers of their own).
// Each is a global object that keeps its fields between uses and shows
// itself through the registered IEnginePrompts; without one (no display, or
// tests that register no fake) the prompts answer Abort or Cancel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TSectorDialog;
class TClusterDialog;
class TSecDlgCD;

// Answers of the read/write-error prompt.
enum TRetryAnswer : int { raRetry = 0, raIgnore = 1, raAbort = 2, raIgnoreAll = 3, raRetryAll = 4 };

// The windows behind the prompts. The user interface registers one at
// start-up; tests register a scripted fake.
class IEnginePrompts {
 public:
  virtual ~IEnginePrompts() = default;
  // Shows the error prompt; returns a TRetryAnswer. Closing the window gives
  // raRetry, Escape gives raAbort.
  virtual int RetryAbortIgnore(const std::u16string& message, const std::u16string& caption) = 0;
  // Asks for a number. text holds the initial text and receives the entered
  // one. False on Cancel, Escape or closing the window.
  virtual bool InputNumber(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) = 0;
  // Offers the lines of the FAT-copy choice; index is preselected and
  // receives the chosen line. False on Cancel, Escape or closing.
  virtual bool SelectFATCopy(const std::vector<std::u16string>& lines, int& index) = 0;
  // Shows the save dialog for a destination: title, the folder it opens in and
  // the proposed file name; on confirmation path receives the chosen full
  // path (UTF-8) and the answer is true.
  virtual bool SelectDestination(const std::u16string& title, const std::string& folder,
                                 const std::string& fileName, std::string& path) = 0;
  // Shows the sector-range form over dialog (which carries its state and
  // rules); true on OK.
  virtual bool SelectSectorRange(TSectorDialog& dialog) = 0;
  // Shows the cluster-range form over dialog; true on OK with an acceptable
  // range (TClusterDialog::RangeAcceptable).
  virtual bool SelectClusterRange(TClusterDialog& dialog) = 0;
  // Shows the CD range form (data track and sectors) over dialog; true on
  // OK. Without a form of its own a prompt window answers Cancel.
  virtual bool SelectCDRange(TSecDlgCD& dialog);
};

// The registered implementation; nullptr until the user interface sets one.
extern IEnginePrompts* PromptSink;

// The read/write-error prompt.
class TRetryAbortIgnoreDlg {
 public:
  // Shows message and caption; returns a TRetryAnswer (raAbort without a
  // registered prompt window).
  int Execute(const std::u16string& message, const std::u16string& caption);
};

// The number prompt.
class TInputForm {
 public:
  // Shows value in decimal and asks for a new one. On OK with a whole number
  // that fits an Integer (and that accept, when given, allows) the number goes
  // into value and the answer is true. Cancel, and any other text, answer
  // false and leave value unchanged.
  bool Execute(const std::u16string& caption, const std::u16string& prompt, int& value,
               bool (*accept)(int64_t) = nullptr);
};

// True for the sector sizes an image can be opened with: powers of two from
// 512 to 4096. Use it as TInputForm::Execute's accept for the sector-size
// question, so any other entry answers as a Cancel.
bool IsAcceptedSectorSize(int64_t bytes);

// The FAT-copy choice: "no FAT (consecutive)" or one of the FAT copies.
class TFATSelectDialog {
 public:
  // Set by the caller: the preselected choice (0 no FAT, n FAT copy n) and
  // the number of FAT copies offered.
  uint8_t Choice = 0;
  uint8_t FATCount = 0;

  // The lines offered: "no FAT (consecutive)" translated, then "FAT 1" up to
  // "FAT <FATCount>".
  std::vector<std::u16string> Lines() const;
  // Shows the choice with Choice selected (the first line when Choice is
  // beyond the list); OK stores the chosen line's index in Choice and answers
  // true.
  bool Execute();
};

// The destination-folder choice, made with the save dialog.
class TDirSelectDialog {
 public:
  // Both ignore an empty argument.
  void SetDirectory(const std::string& folder);
  void SetFileName(const std::string& name);
  // The folder (with a trailing "/") and the name of the last confirmed
  // choice, or what was set.
  const std::string& GetDirectory() const { return folder_; }
  const std::string& GetFileName() const { return fileName_; }
  // Shows the save dialog titled "Select Directory..." in the stored folder
  // with the stored name ("recovery.dat" when none); on confirmation the
  // folder and name are taken from the chosen path and the answer is true.
  // A failure is logged and answers false.
  bool Execute();

 private:
  std::string folder_;
  std::string fileName_;
};

// Splits a path into its folder with the trailing "/" and its name
// ("/a/b.dat" gives "/a/" and "b.dat"; a path without "/" has no folder).
void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name);

// The prompt objects, created once for the whole program.
extern TRetryAbortIgnoreDlg RetryAbortIgnoreDlg;
extern TInputForm InputForm;
extern TFATSelectDialog FATSelectDialog;
extern TDirSelectDialog DirSelectDialog;
