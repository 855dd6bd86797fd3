// Answers the engine's prompts and message boxes from a script, for tests
// that run code which asks the user. While it lives it is the registered
// prompt window and message box. Each prompt takes the next answer, which
// must be of its kind; a missing or mismatched answer fails the test and
// answers as a Cancel. Answers left over at the end fail the test too.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/msgbox.h"
#include "core/prompts.h"

namespace testsupport {

enum class PromptKind {
  RetryAbortIgnore,
  InputNumber,
  FATCopy,
  Destination,
  SectorRange,
  ClusterRange,
  MessageBox,
  CDRange
};

class ScriptedPrompts : public IEnginePrompts, public IMessageBox {
 public:
  ScriptedPrompts();
  ~ScriptedPrompts() override;
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

  // Queue the answers in the order the prompts come.
  void AnswerRetry(int answer);
  // Types text into the number prompt and presses OK.
  void AnswerNumber(const std::u16string& text);
  // Chooses a line of the FAT-copy choice and presses OK.
  void AnswerFATLine(int index);
  // Confirms the save dialog with this full path.
  void AnswerDestination(const std::string& path);
  // Types the two sector numbers (an empty text types nothing) and presses OK.
  void AnswerSectorRange(const std::u16string& start, const std::u16string& end);
  // Types the two cluster texts and presses OK.
  void AnswerClusterRange(const std::u16string& start, const std::u16string& end);
  // Selects the data track at index, types the two sector numbers (an empty
  // text types nothing) and presses OK in the CD range dialog.
  void AnswerCDRange(int track, const std::u16string& start, const std::u16string& end);
  // Presses the button with this result in a message box.
  void AnswerMessageBox(int result);
  // Cancels a prompt of this kind (Cancel, Escape or closing, as the prompt
  // answers then).
  void AnswerCancel(PromptKind kind);

  // What was asked, in order. For the destination choice text is the folder
  // and the proposed name joined by "|"; for the FAT-copy choice the lines
  // and for the CD range dialog the track names joined by line breaks.
  // A message box also notes its buttons.
  struct Asked {
    PromptKind kind;
    std::u16string caption;
    std::u16string text;
    unsigned buttons = 0;  // the buttons of a message box
  };
  const std::vector<Asked>& asked() const { return asked_; }
  size_t pending() const { return answers_.size(); }

  int RetryAbortIgnore(const std::u16string& message, const std::u16string& caption) override;
  bool InputNumber(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) override;
  bool SelectFATCopy(const std::vector<std::u16string>& lines, int& index) override;
  bool SelectDestination(const std::u16string& title, const std::string& folder, const std::string& fileName,
                         std::string& path) override;
  bool SelectSectorRange(TSectorDialog& dialog) override;
  bool SelectClusterRange(TClusterDialog& dialog) override;
  bool SelectCDRange(TSecDlgCD& dialog) override;
  int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) override;

 private:
  struct Answer {
    PromptKind kind = PromptKind::MessageBox;
    bool ok = true;
    int result = 0;
    std::u16string text1;
    std::u16string text2;
    std::string path;
  };
  static Answer Make(PromptKind kind, bool ok, int result, const std::u16string& text1 = {},
                     const std::u16string& text2 = {});
  // The next answer when it is of this kind; nullptr (and a test failure)
  // otherwise.
  const Answer* Next(PromptKind kind, const std::u16string& caption, const std::u16string& text);

  std::deque<Answer> answers_;
  Answer current_;
  std::vector<Asked> asked_;
  IEnginePrompts* previousPrompts_;
  IMessageBox* previousBox_;
};

}  // namespace testsupport
