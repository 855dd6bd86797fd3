/*
 * Runs the prompt dialogs without a window and checks the small helpers they lean on for numbers,
 * sizes, paths and button choices. A test creates a ScriptedPrompts object, queues an answer in it
 * and then calls Execute, so the answer must be queued before the dialog runs. The dialog turns
 * the answer into a result and a stored value, while asked() keeps the caption and text it passed
 * on. Tests that need fresh answers limit the object to a loop pass or a block.
 */
#include "core/prompts.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/msgbox.h"
#include "core/numbertext.h"
#include "core/sizetext.h"
#include "tests/support/scriptedprompts.h"

namespace {

using testsupport::PromptKind;
using testsupport::ScriptedPrompts;

// A new ScriptedPrompts per pass keeps asked() down to one entry, so the size check also shows
// that an answer is taken without asking again.
TEST(RetryAbortIgnoreDlg, PassesTheAnswerThrough) {
  for (int answer : {raRetry, raIgnore, raAbort, raIgnoreAll, raRetryAll}) {
    ScriptedPrompts prompts;
    prompts.AnswerRetry(answer);
    EXPECT_EQ(RetryAbortIgnoreDlg.Execute(u"Error reading sector!", u"Read error"), answer);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].caption, u"Read error");
  }
}

// No ScriptedPrompts is created here. The assertion on PromptSink comes first because a sink left
// by an earlier test would answer in place of the fallback.
TEST(RetryAbortIgnoreDlg, WithoutPromptWindowAborts) {
  ASSERT_EQ(PromptSink, nullptr);
  EXPECT_EQ(RetryAbortIgnoreDlg.Execute(u"m", u"c"), raAbort);
}

// Spaces around the number and a leading sign are accepted, but fractions, hex and trailing
// letters are not. 2147483648 is INT_MAX + 1 and must be refused, not wrapped to a negative int.
TEST(InputForm, ConvertsWholeNumbersAndAnswersCancelOtherwise) {
  struct Case {
    std::u16string typed;
    bool ok;
    int value;
  } cases[] = {{u"4096", true, 4096},      {u" 512 ", true, 512},     {u"-7", true, -7},
               {u"+3", true, 3},           {u"2147483647", true, INT_MAX},
               {u"2147483648", false, 77}, {u"12a", false, 77},       {u"", false, 77},
               {u"1.5", false, 77},        {u"0x10", false, 77}};
  for (const Case& c : cases) {
    ScriptedPrompts prompts;
    prompts.AnswerNumber(c.typed);
    // 77 matches no accepted case, so finding it afterwards proves that a refused entry left the
    // caller's variable alone.
    int value = 77;
    EXPECT_EQ(InputForm.Execute(u"Define sector size", u"Enter", value), c.ok) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(value, c.value);
  }
}

TEST(InputForm, CancelKeepsValue) {
  ScriptedPrompts prompts;
  prompts.AnswerCancel(PromptKind::InputNumber);
  int value = 512;
  EXPECT_FALSE(InputForm.Execute(u"c", u"p", value));
  EXPECT_EQ(value, 512);
}

// The fourth argument is an extra check applied to the parsed number. 256 and 8192 are powers of
// two outside the range, while 513 and 1000 are inside it but not powers of two, so each half of
// the rule is tested separately.
TEST(InputForm, SectorSizeAcceptsPowersOfTwoFrom512To4096) {
  struct Case {
    std::u16string typed;
    bool ok;
  } cases[] = {{u"512", true},  {u"1024", true}, {u"2048", true}, {u"4096", true}, {u"256", false},
               {u"8192", false}, {u"1000", false}, {u"0", false},   {u"-512", false}, {u"513", false}};
  for (const Case& c : cases) {
    ScriptedPrompts prompts;
    prompts.AnswerNumber(c.typed);
    int value = 512;
    bool ok = InputForm.Execute(u"c", u"p", value, IsAcceptedSectorSize);
    EXPECT_EQ(ok, c.ok) << std::string(c.typed.begin(), c.typed.end());
    // The optional is dereferenced only for accepted cases, whose text is known to parse. A
    // refused case must still hold the 512 set above.
    EXPECT_EQ(value, c.ok ? static_cast<int>(*ParseWholeNumber(c.typed)) : 512);
  }
}

TEST(FATSelectDialog, LinesOfferNoFATThenEachCopy) {
  TFATSelectDialog dialog;
  dialog.FATCount = 0;
  EXPECT_EQ(dialog.Lines(), (std::vector<std::u16string>{u"no FAT (consecutive)"}));
  dialog.FATCount = 2;
  EXPECT_EQ(dialog.Lines(), (std::vector<std::u16string>{u"no FAT (consecutive)", u"FAT 1", u"FAT 2"}));
}

TEST(FATSelectDialog, OKStoresChosenLineCancelKeepsChoice) {
  TFATSelectDialog dialog;
  dialog.FATCount = 2;
  // Starts on a line other than the one answered below, so that storing 0 shows as a change.
  dialog.Choice = 2;
  {
    ScriptedPrompts prompts;
    prompts.AnswerFATLine(0);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Choice, 0);
  }
  {
    ScriptedPrompts prompts;
    prompts.AnswerCancel(PromptKind::FATCopy);
    dialog.Choice = 1;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Choice, 1);
  }
  {
    ScriptedPrompts prompts;
    prompts.AnswerFATLine(5);  // a line that is not offered
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Choice, 1);
  }
}

// An empty directory does not overwrite the one already set, and an empty file name leads to the
// proposal recovery.dat. The prompt text joins folder and name with "|". The accented path must
// survive the conversion to UTF-16 and back unchanged.
TEST(DirSelectDialog, ProposesRecoveryDatAndKeepsTheChoice) {
  TDirSelectDialog dialog;
  dialog.SetDirectory("/home/user/out/");
  dialog.SetDirectory("");
  dialog.SetFileName("");
  ScriptedPrompts prompts;
  prompts.AnswerDestination("/mnt/safe/Ünïcødé/file.bin");
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(prompts.asked()[0].caption, u"Select Directory...");
  EXPECT_EQ(prompts.asked()[0].text, u"/home/user/out/|recovery.dat");
  EXPECT_EQ(dialog.GetDirectory(), "/mnt/safe/Ünïcødé/");
  EXPECT_EQ(dialog.GetFileName(), "file.bin");
  // The same ScriptedPrompts stays in use, so the second question is asked()[1]. It proposes the
  // destination chosen before, which cancelling then keeps.
  prompts.AnswerCancel(PromptKind::Destination);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(prompts.asked()[1].text, u"/mnt/safe/Ünïcødé/|file.bin");
  EXPECT_EQ(dialog.GetDirectory(), "/mnt/safe/Ünïcødé/");
}

// The cut comes after the last slash and the folder keeps that slash, so folder + name gives the
// path again. Without a slash the folder is empty; with a trailing one the name is.
TEST(SplitFolderAndName, Table) {
  struct Case {
    std::string path, folder, name;
  } cases[] = {{"/a/b.dat", "/a/", "b.dat"}, {"/b.dat", "/", "b.dat"}, {"b.dat", "", "b.dat"}, {"/a/", "/a/", ""}};
  for (const Case& c : cases) {
    std::string folder, name;
    SplitFolderAndName(c.path, folder, name);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

// A Cancel button wins over No, as the Yes/No/Cancel case shows. Yes with YesToAll offers no
// refusing button, and the result is mrCancel although no such button exists.
TEST(MessageBoxEscapeResult, CancelThenNoThenOk) {
  struct Case {
    unsigned buttons;
    int result;
  } cases[] = {{mbOK, mrOk},
               {mbOK | mbCancel, mrCancel},
               {mbYes | mbNo, mrNo},
               {mbYes | mbNo | mbCancel, mrCancel},
               {mbAbort | mbRetry | mbIgnore, mrAbort},
               {mbYes | mbYesToAll, mrCancel}};
  for (const Case& c : cases) EXPECT_EQ(MessageBoxEscapeResult(c.buttons), c.result) << c.buttons;
}

// Queued answers are used in order. Cancelling a Yes/No box yields mrNo, in line with the escape
// rule above, as the box has no Cancel button.
TEST(ScriptedPrompts, AnswersMessageBoxes) {
  ScriptedPrompts prompts;
  prompts.AnswerMessageBox(mrYes);
  prompts.AnswerCancel(PromptKind::MessageBox);
  EXPECT_EQ(ShowMessageBox(u"Overwrite?", u"", MsgKind::Confirmation, mbYes | mbNo), mrYes);
  EXPECT_EQ(ShowMessageBox(u"Overwrite?", u"", MsgKind::Confirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(prompts.asked()[0].text, u"Overwrite?");
}

// INT64_MIN needs care because its magnitude is one more than INT64_MAX, so negating a parsed
// positive number would overflow. The last case is a Unicode digit outside ASCII and is refused.
TEST(NumberText, ParseWholeNumber) {
  struct Case {
    std::u16string text;
    std::optional<int64_t> value;
  } cases[] = {{u"0", 0},
               {u"  42\t", 42},
               {u"-9223372036854775808", INT64_MIN},
               {u"9223372036854775807", INT64_MAX},
               {u"9223372036854775808", std::nullopt},
               {u"-", std::nullopt},
               {u"4 2", std::nullopt},
               {u"\u0664", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value);
}

// The placeholder works in either case and only the first one is filled, so "%d of %d" keeps its
// second.
TEST(NumberText, FormatCountText) {
  EXPECT_EQ(FormatCountText(u"End sector (max. %D)", 2047), u"End sector (max. 2047)");
  EXPECT_EQ(FormatCountText(u"%d of %d", 1), u"1 of %d");
  EXPECT_EQ(FormatCountText(u"no number", 1), u"no number");
}

// The unit changes at 1000 MB, not at 1024: 2047000 sectors of 512 bytes are 999.51 MB, while
// 2048000 are exactly 1000 MB and print as 0.98 GB. The last case has a sector count beyond 32
// bits.
TEST(SizeText, SectorRanges) {
  struct Case {
    int64_t sectors;
    uint32_t bytes;
    std::u16string text;
  } cases[] = {{2048, 512, u"1.00 MB"},    {1, 512, u"0.00 MB"},       {2047000, 512, u"999.51 MB"},
               {2048000, 512, u"0.98 GB"}, {1024000, 1024, u"0.98 GB"}, {2097152, 512, u"1.00 GB"},
               {1ll << 40, 4096, u"4194304.00 GB"}};
  for (const Case& c : cases) EXPECT_EQ(SectorRangeSizeText(c.sectors, c.bytes), c.text) << c.sectors;
}

// Halves round to the even number: 2560 clusters of 1024 bytes are 2.5 MB and give 2, while 3584
// are 3.5 MB and give 4.
TEST(SizeText, ClusterRangesInWholeMegabytes) {
  struct Case {
    int64_t clusters;
    uint32_t bytes;
    std::u16string text;
  } cases[] = {{1024, 4096, u"4 MB"}, {2560, 1024, u"2 MB"}, {3584, 1024, u"4 MB"}, {1, 512, u"0 MB"}};
  for (const Case& c : cases) EXPECT_EQ(ClusterRangeSizeText(c.clusters, c.bytes), c.text) << c.clusters;
}

}  // namespace
