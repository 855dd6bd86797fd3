/*
 * Runs a small German language file through TranslateComponent and checks the texts and fonts of a
 * live widget tree afterwards. The fixture writes the file, loads it into tr and publishes tr
 * through the global Translation, which TearDown clears again. One test walks the same window
 * twice to show that a second pass changes nothing; the other calls ApplyFontRules outside the
 * fixture, with no language set.
 */
#include "ui/translatewidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/translate.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileText;

// A German language file with rich-text-looking translations and a font rule.
class TranslateWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileText(dir.File("ge.lif"),
                  "[languageinfo]\ndname=Deutsch\nbaseid=3000\nReplaceFontFrom0=Family A\nReplaceFontTo0=Family B\n"
                  "ReplaceFont0Enlargement=2\nappendstringid=7\n"
                  "[content]\n"
                  "s0=Caption\nd0=Titel\n"
                  "s1=Label\nd1=<b>Marke</b>\n"
                  "s2=Check\nd2=Prüfen\n"
                  "s3=Group\nd3=Gruppe\n"
                  "s4=Tab\nd4=Reiter\n"
                  "s5=Item\nd5=Eintrag\n"
                  "s6=Hint\nd6=Hinweis\n");
    ASSERT_TRUE(tr.ReadLanguageInfos(dir.Path()));
    ASSERT_TRUE(tr.SwitchToLanguage(3000));
    Translation = &tr;
  }
  // Runs before the fixture's members are destroyed, so the global does not outlive tr.
  void TearDown() override { Translation = nullptr; }
  TempDir dir;
  TTranslation tr;
};

TEST_F(TranslateWidgetsTest, TranslatesEveryKindOfTextOnce) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Caption"));
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("Label"), &window);
  QFont font(QStringLiteral("Family A"));
  font.setPointSize(9);
  label->setFont(font);
  auto* check = new QCheckBox(QStringLiteral("Check"), &window);
  check->setToolTip(QStringLiteral("Hint"));
  auto* group = new QGroupBox(QStringLiteral("Group"), &window);
  auto* tabs = new QTabWidget(&window);
  tabs->addTab(new QWidget, QStringLiteral("Tab"));
  auto* menu = new QMenu(&window);
  QAction* item = menu->addAction(QStringLiteral("Item"));
  menu->addSeparator();
  for (QWidget* w : std::initializer_list<QWidget*>{label, check, group, tabs}) layout->addWidget(w);

  testsupport::RecordingMessageBox boxes;
  tr.SetTestMode(true);
  // The second pass meets widgets that already show German. Looking up "Titel" as a source text
  // would find nothing, since the file only knows s0=Caption, so the English source has to survive
  // the first pass.
  for (int walk = 0; walk < 2; ++walk) {
    TranslateComponent(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Titel"));
    EXPECT_EQ(label->text(), QStringLiteral("<b>Marke</b>"));
    // The translation contains tags, which a QLabel left on automatic format would render as bold
    // type; plain text keeps them as characters.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(check->text(), QStringLiteral("Prüfen"));
    EXPECT_EQ(check->toolTip(), QStringLiteral("Hinweis"));
    EXPECT_EQ(group->title(), QStringLiteral("Gruppe"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Reiter"));
    EXPECT_EQ(item->text(), QStringLiteral("Eintrag"));
  }
  // Walking again translated from English, so nothing was missing.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(label->font().family(), QStringLiteral("Family B"));
  // 9 points plus ReplaceFont0Enlargement=2 gives 11, applied once although the window was walked
  // twice.
  EXPECT_EQ(label->font().pointSize(), 11);
}

TEST(TranslateWidgets, WithoutLanguageFontsStay) {
  QFont font(QStringLiteral("Family A"));
  font.setPointSize(9);
  QFont before = font;
  ApplyFontRules(font);
  EXPECT_EQ(font, before);
}

}  // namespace
