// The language dialog: the list of language files by name or native name,
// the preselection by the branding's default language, and what OK and
// Cancel return.
#include "ui/languagedialog.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/translate.h"
#include "tests/support/fakebranding.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"

namespace {

using testsupport::FakeBranding;
using testsupport::TempDir;
using testsupport::WhenModal;

// Writes the least that the list needs: the id and both names, with an empty content section.
// dname and native are separate, because one is compared with the branding and the other can be
// shown.
void WriteLanguage(const TempDir& dir, const std::string& file, const std::string& dname, const std::string& native,
                   int baseid) {
  testsupport::WriteFileText(dir.File(file), "[languageinfo]\nbaseid=" + std::to_string(baseid) + "\ndname=" + dname +
                                                 "\nlangNameNative=" + native + "\n\n[content]\n");
}

// Three language files (read in file-name order: en, ge, ja) behind the
// global translation object.
class LanguageDialogTest : public ::testing::Test {
 protected:
  LanguageDialogTest() : branding("[main]\n"), previous_(Translation) {
    WriteLanguage(dir, "en.lif", "English", "English", 1000);
    WriteLanguage(dir, "ge.lif", "German", "Deutsch", 3000);
    WriteLanguage(dir, "ja.lif", "Japanese", "日本語", 7000);
    // EXPECT instead of ASSERT, which gtest does not allow in a constructor.
    EXPECT_TRUE(translation.ReadLanguageInfos(dir.Path()));
    Translation = &translation;
    branding.defaultLanguage = "English";
  }
  // Puts the global back before the translation member it points to is destroyed.
  ~LanguageDialogTest() override { Translation = previous_; }

  // Runs ChooseLanguage, records the list and the selection, and ends the
  // dialog with OK (accept) or Cancel.
  bool Choose(TLanguageDialog& dialog, bool accept) {
    // Registered before ChooseLanguage blocks. The list and the selection are read while the
    // dialog is open, before OK or Cancel can change anything.
    WhenModal<TLanguageDialog>([this, accept](TLanguageDialog* d) {
      lines.clear();
      for (int i = 0; i < d->ListBox1()->count(); ++i) lines << d->ListBox1()->item(i)->text();
      const QList<QListWidgetItem*> selected = d->ListBox1()->selectedItems();
      selection = selected.isEmpty() ? QString() : selected.first()->text();
      if (accept)
        d->OkButton()->click();
      else
        d->reject();
    });
    return dialog.ChooseLanguage();
  }

  TempDir dir;
  TTranslation translation;
  FakeBranding branding;
  QStringList lines;
  QString selection;

 private:
  TTranslation* previous_;
};

TEST_F(LanguageDialogTest, ListsNamesSortedAndPreselectsTheDefaultLanguage) {
  branding.defaultLanguage = "German";
  TLanguageDialog dialog(nullptr, &branding);
  ASSERT_TRUE(Choose(dialog, true));
  EXPECT_EQ(lines, (QStringList{"English", "German", "Japanese"}));
  EXPECT_EQ(selection, "German");
  // German comes from the second file read, so its index is 1.
  EXPECT_EQ(dialog.LanguageIndex(), 1);
}

TEST_F(LanguageDialogTest, NativeNamesAreShownButThePreselectionComparesDname) {
  branding.showNativeLanguagesNames = true;
  branding.defaultLanguage = "Japanese";
  TLanguageDialog dialog(nullptr, &branding);
  ASSERT_TRUE(Choose(dialog, true));
  // Sorted by the text shown: "Deutsch" now precedes "English", the reverse of their file order.
  EXPECT_EQ(lines, (QStringList{"Deutsch", "English", QString::fromUtf8("日本語")}));
  EXPECT_EQ(selection, QString::fromUtf8("日本語"));
  EXPECT_EQ(dialog.LanguageIndex(), 2);
}

TEST_F(LanguageDialogTest, OkWithoutASelectionOrCancelChoosesNothing) {
  // No file has this name, so nothing is preselected and OK has nothing to return.
  branding.defaultLanguage = "Klingon";
  TLanguageDialog dialog(nullptr, &branding);
  EXPECT_FALSE(Choose(dialog, true));
  EXPECT_TRUE(selection.isEmpty());
  EXPECT_EQ(lines.size(), 3);
  branding.defaultLanguage = "English";
  // Here a row is selected, so the false result comes from the cancelling alone.
  EXPECT_FALSE(Choose(dialog, false));
  EXPECT_EQ(selection, "English");
  // -1 stands for no choice.
  EXPECT_EQ(dialog.LanguageIndex(), -1);
}

TEST_F(LanguageDialogTest, WithoutATranslationObjectTheListIsEmpty) {
  // The fixture's destructor restores the global, so it may stay null until the test ends.
  Translation = nullptr;
  TLanguageDialog dialog(nullptr, &branding);
  EXPECT_FALSE(Choose(dialog, true));
  EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
