/*
 * Plays the user for code that raises prompts and message boxes. A test queues answers, and the
 * prompt methods called through the two global sinks each fetch one through Next, which logs the
 * question and checks that the kind fits. Fetched values are then returned, or typed into the
 * dialog object through its own change handlers. The constructor takes over the sinks and the
 * destructor hands them back, so nested objects must end in reverse order of creation.
 */
#include "tests/support/scriptedprompts.h"

#include <gtest/gtest.h>

#include "core/cdrangedialog.h"
#include "core/clusterdialog.h"
#include "core/sectordialog.h"
#include "core/textconv.h"

namespace testsupport {

namespace {

// The final return is reached only by a value outside the enumeration.
const char* KindName(PromptKind kind) {
  switch (kind) {
    case PromptKind::RetryAbortIgnore: return "retry/abort/ignore prompt";
    case PromptKind::InputNumber: return "number prompt";
    case PromptKind::FATCopy: return "FAT-copy choice";
    case PromptKind::Destination: return "destination choice";
    case PromptKind::SectorRange: return "sector-range dialog";
    case PromptKind::ClusterRange: return "cluster-range dialog";
    case PromptKind::MessageBox: return "message box";
    case PromptKind::CDRange: return "CD range dialog";
  }
  return "prompt";
}

}  // namespace

// The old sinks are saved in the initialiser list, before the body overwrites them.
ScriptedPrompts::ScriptedPrompts() : previousPrompts_(PromptSink), previousBox_(MessageBoxSink) {
  PromptSink = this;
  MessageBoxSink = this;
}

ScriptedPrompts::~ScriptedPrompts() {
  PromptSink = previousPrompts_;
  MessageBoxSink = previousBox_;
  // Checked after the sinks are restored. The failure is non-fatal and names only the front
  // answer, usually the point where the script and the code parted.
  if (!answers_.empty()) {
    ADD_FAILURE() << answers_.size() << " scripted answer(s) not used; the next was for a "
                  << KindName(answers_.front().kind);
  }
}

// The meaning of result depends on the kind: the button for retry prompts and message boxes, the
// line for the FAT-copy choice, the track index for the CD range. Kinds that don't use it pass 0.
ScriptedPrompts::Answer ScriptedPrompts::Make(PromptKind kind, bool ok, int result, const std::u16string& text1,
                                              const std::u16string& text2) {
  Answer a;
  a.kind = kind;
  a.ok = ok;
  a.result = result;
  a.text1 = text1;
  a.text2 = text2;
  return a;
}

void ScriptedPrompts::AnswerRetry(int answer) { answers_.push_back(Make(PromptKind::RetryAbortIgnore, true, answer)); }

void ScriptedPrompts::AnswerNumber(const std::u16string& text) {
  answers_.push_back(Make(PromptKind::InputNumber, true, 0, text));
}

void ScriptedPrompts::AnswerFATLine(int index) { answers_.push_back(Make(PromptKind::FATCopy, true, index)); }

void ScriptedPrompts::AnswerDestination(const std::string& path) {
  Answer a = Make(PromptKind::Destination, true, 0);
  a.path = path;
  answers_.push_back(a);
}

void ScriptedPrompts::AnswerSectorRange(const std::u16string& start, const std::u16string& end) {
  answers_.push_back(Make(PromptKind::SectorRange, true, 0, start, end));
}

void ScriptedPrompts::AnswerClusterRange(const std::u16string& start, const std::u16string& end) {
  answers_.push_back(Make(PromptKind::ClusterRange, true, 0, start, end));
}

void ScriptedPrompts::AnswerCDRange(int track, const std::u16string& start, const std::u16string& end) {
  answers_.push_back(Make(PromptKind::CDRange, true, track, start, end));
}

void ScriptedPrompts::AnswerMessageBox(int result) { answers_.push_back(Make(PromptKind::MessageBox, true, result)); }

// RetryAbortIgnore returns result without looking at ok, so cancelling it has to store raAbort
// there. The other prompts test ok and ignore the 0.
void ScriptedPrompts::AnswerCancel(PromptKind kind) {
  answers_.push_back(Make(kind, false, kind == PromptKind::RetryAbortIgnore ? raAbort : 0));
}

const ScriptedPrompts::Answer* ScriptedPrompts::Next(PromptKind kind, const std::u16string& caption,
                                                     const std::u16string& text) {
  // Logged before any check, so asked() also shows prompts that found no answer, and Show can rely
  // on a last entry.
  asked_.push_back({kind, caption, text, 0});
  if (answers_.empty()) {
    ADD_FAILURE() << "no scripted answer for a " << KindName(kind);
    return nullptr;
  }
  // The mismatched answer stays queued. With a number answer in front, a message box fails and
  // gets nullptr, yet a later number prompt still takes that answer; if none comes, the destructor
  // reports it as well.
  if (answers_.front().kind != kind) {
    ADD_FAILURE() << "a " << KindName(kind) << " came where the script expected a "
                  << KindName(answers_.front().kind);
    return nullptr;
  }
  // Copied because popping destroys the queue's element. The returned pointer stays valid until
  // the next successful call overwrites current_.
  current_ = answers_.front();
  answers_.pop_front();
  return &current_;
}

int ScriptedPrompts::RetryAbortIgnore(const std::u16string& message, const std::u16string& caption) {
  const Answer* a = Next(PromptKind::RetryAbortIgnore, caption, message);
  return a ? a->result : raAbort;
}

bool ScriptedPrompts::InputNumber(const std::u16string& caption, const std::u16string& prompt,
                                  std::u16string& text) {
  const Answer* a = Next(PromptKind::InputNumber, caption, prompt);
  // On a cancel or a missing answer the caller's text is left as it was.
  if (!a || !a->ok) return false;
  text = a->text1;
  return true;
}

bool ScriptedPrompts::SelectFATCopy(const std::vector<std::u16string>& lines, int& index) {
  std::u16string all;
  for (const auto& l : lines) all += (all.empty() ? u"" : u"\n") + l;
  const Answer* a = Next(PromptKind::FATCopy, {}, all);
  if (!a || !a->ok) return false;
  index = a->result;
  return true;
}

bool ScriptedPrompts::SelectDestination(const std::u16string& title, const std::string& folder,
                                        const std::string& fileName, std::string& path) {
  const Answer* a = Next(PromptKind::Destination, title, Utf8ToUtf16(folder + "|" + fileName));
  if (!a || !a->ok) return false;
  path = a->path;
  return true;
}

bool ScriptedPrompts::SelectSectorRange(TSectorDialog& dialog) {
  const Answer* a = Next(PromptKind::SectorRange, {}, dialog.InfoText);
  if (!a) return false;
  // The dialog is activated before anything is typed, as the typed values must come after its own
  // set-up. A cancelled answer still runs through the typing, with empty texts, and only the
  // return value tells it apart.
  dialog.FormActivate();
  // Typing the start first can clash with the old end (and the other way
  // round), so the start is typed again after the end.
  dialog.EditStartSecChange(a->text1);
  dialog.EditEndSecChange(a->text2);
  dialog.EditStartSecChange(a->text1);
  return a->ok;
}

bool ScriptedPrompts::SelectClusterRange(TClusterDialog& dialog) {
  const Answer* a = Next(PromptKind::ClusterRange, {}, {});
  if (!a) return false;
  dialog.FormActivate();
  // Unlike the sector range, a cancel leaves here before any text reaches the dialog.
  if (!a->ok) return false;
  dialog.EditStartClusChange(a->text1);
  dialog.EditEndClusChange(a->text2);
  return true;
}

bool ScriptedPrompts::SelectCDRange(TSecDlgCD& dialog) {
  std::u16string names;
  for (const auto& track : dialog.Tracks()) names += (names.empty() ? u"" : u"\n") + track.Name;
  const Answer* a = Next(PromptKind::CDRange, {}, names);
  if (!a) return false;
  dialog.FormActivate();
  if (!a->ok) return false;
  // The track is chosen first, so that the typed sector numbers are the last changes the dialog
  // sees. The start is typed twice for the same reason as in SelectSectorRange.
  dialog.ListBoxTracksChange(a->result);
  dialog.EditStartSecChange(a->text1);
  dialog.EditEndSecChange(a->text2);
  dialog.EditStartSecChange(a->text1);
  return true;
}

int ScriptedPrompts::Show(const std::u16string& text, const std::u16string& caption, MsgKind, unsigned buttons) {
  const Answer* a = Next(PromptKind::MessageBox, caption, text);
  // Next has just appended this prompt's entry, even if it returned nullptr, so back() is the
  // right one to complete.
  asked_.back().buttons = buttons;
  // A missing, mismatched or cancelled answer gives what Escape would give for this set of
  // buttons.
  return a && a->ok ? a->result : MessageBoxEscapeResult(buttons);
}

}  // namespace testsupport
