// Every dialog, every page of its page stacks, the file viewer's pages and
// the main window in the shipped languages, at their default size and with
// real fonts (DejaVu Sans, IPA Gothic for Japanese), offscreen: no label,
// button, group caption, tab, column caption, tree or list cell, spin box or
// read-only field is narrower (or lower) than its text, and none lies partly
// outside the window that holds it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "tests/ui/mainformenv.h"
#include "ui/dialoggallery.h"
#include "ui/oempictures.h"

namespace {

const std::string kAppDir = std::string(TEST_APP_DIR) + "/";

std::string Name(const QWidget& w) {
  std::string name = w.objectName().toStdString();
  return std::string(w.metaObject()->className()) + (name.empty() ? "" : " " + name);
}

QString Plain(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// What the text of a widget needs, against what it has; an empty text when
// the widget shows no text of its own.
struct Need {
  QString text;
  QSize needed, has;
};

// The width below which the style gives push buttons a wider size hint.
constexpr int kPushButtonMinimum = 80;

Need ButtonNeed(const QAbstractButton& b) {
  Need n{Plain(b.text()), b.sizeHint(), b.size()};
  if (qobject_cast<const QPushButton*>(&b) && n.needed.width() <= kPushButtonMinimum) {
    // Up to its minimum width a push button's size hint is that minimum;
    // the text needs only its width, the icon and the style's margins.
    const QStyle* style = b.style();
    int width = b.fontMetrics().horizontalAdvance(n.text) + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b);
    if (!b.icon().isNull()) width += b.iconSize().width() + 4;
    n.needed.setWidth(std::min(n.needed.width(), width));
  }
  return n;
}

Need LabelNeed(const QLabel& l) {
  if (l.text().isEmpty() || !l.pixmap().isNull()) return {};
  if (l.wordWrap()) {
    // A wrapped text needs its height at the label's width; its longest word
    // must fit the width.
    return {l.text(), QSize(l.minimumSizeHint().width(), l.heightForWidth(l.width())), l.size()};
  }
  return {l.text(), l.sizeHint(), l.size()};
}

Need LineEditNeed(const QLineEdit& e) {
  if (!e.isReadOnly() || e.text().isEmpty()) return {};
  const int frame = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &e) : 0;
  const QMargins margins = e.textMargins();
  const int width = e.fontMetrics().horizontalAdvance(e.text()) + 2 * frame + 2 * 2 + margins.left() + margins.right() + 1;
  return {e.text(), QSize(width, 0), e.size()};
}

Need GroupNeed(const QGroupBox& g) {
  if (g.title().isEmpty()) return {};
  QFont font = g.font();
  const int width = QFontMetrics(font).horizontalAdvance(Plain(g.title())) + 16;
  return {g.title(), QSize(width, 0), g.size()};
}

class Checker {
 public:
  explicit Checker(std::string where) : where_(std::move(where)) {}

  // Checks every visible widget of the window, and each page of its page
  // stacks (tab widgets, the wizard's and the viewer's pages, stacks within
  // pages) in turn.
  void CheckWindow(QWidget& window) {
    CheckShown(window);
    CheckPages(window, window);
  }

  const std::set<std::string>& Faults() const { return faults_; }

 private:
  void Fault(const QWidget& w, const QString& text, const std::string& what) {
    faults_.insert(where_ + ": " + Name(w) + " \"" + text.toStdString() + "\" " + what);
  }

  void Compare(const QWidget& w, const Need& n) {
    if (n.text.isEmpty()) return;
    if (n.needed.width() > n.has.width())
      Fault(w, n.text, "needs " + std::to_string(n.needed.width()) + " px wide, has " + std::to_string(n.has.width()));
    if (n.needed.height() > n.has.height())
      Fault(w, n.text, "needs " + std::to_string(n.needed.height()) + " px high, has " + std::to_string(n.has.height()));
  }

  // The whole widget lies inside each of its parents up to the window
  // (a scroll area's contents may extend: they scroll).
  void CheckInside(const QWidget& w, const QWidget& window, const QString& text) {
    QRect rect = w.rect();
    const QWidget* child = &w;
    for (const QWidget* parent = w.parentWidget(); parent && child != &window; parent = parent->parentWidget()) {
      if (qobject_cast<const QAbstractScrollArea*>(parent) || parent->objectName() == QLatin1String("qt_scrollarea_viewport"))
        return;
      rect.translate(child->pos());
      if (!parent->rect().contains(rect)) {
        Fault(w, text, "lies partly outside " + Name(*parent));
        return;
      }
      child = parent;
    }
  }

  void CheckHeader(const QHeaderView& header, const QAbstractItemView* view) {
    int last = -1;
    for (int i = 0; i < header.count(); ++i)
      if (!header.isSectionHidden(i)) last = i;
    for (int i = 0; i < header.count(); ++i) {
      if (header.isSectionHidden(i) || header.sectionSize(i) == 0) continue;
      const QString caption = header.model() ? header.model()->headerData(i, header.orientation()).toString() : QString();
      const int has = header.sectionSize(i);
      if (!caption.isEmpty() && header.isVisible() && header.sectionSizeHint(i) > has)
        Fault(header, caption,
              "column needs " + std::to_string(header.sectionSizeHint(i)) + " px, has " + std::to_string(has));
      // The cells of a column that holds names and numbers; the last column
      // takes what is left and may hold texts of any length.
      if (view && header.orientation() == Qt::Horizontal && i != last && view->model() &&
          view->model()->rowCount() > 0 && view->sizeHintForColumn(i) > has)
        Fault(header, caption,
              "column's cells need " + std::to_string(view->sizeHintForColumn(i)) + " px, have " + std::to_string(has));
    }
  }

  // The stacks below scope that no other stack below scope holds.
  static std::vector<QStackedWidget*> OuterStacks(QWidget& scope) {
    std::vector<QStackedWidget*> outer;
    for (QStackedWidget* stack : scope.findChildren<QStackedWidget*>()) {
      bool nested = false;
      for (QWidget* p = stack->parentWidget(); p && p != &scope && !nested; p = p->parentWidget())
        nested = qobject_cast<QStackedWidget*>(p) != nullptr;
      if (!nested) outer.push_back(stack);
    }
    return outer;
  }

  // Shows each page of the visible stacks below scope, checks the window
  // and the stacks of that page, and goes back to the page shown before. A
  // tab widget's pages are chosen through the tab widget, so that its tab
  // bar follows.
  void CheckPages(QWidget& window, QWidget& scope) {
    for (QStackedWidget* stack : OuterStacks(scope)) {
      if (!stack->isVisible()) continue;
      auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
      auto choose = [&](int i) {
        if (tabs)
          tabs->setCurrentIndex(i);
        else
          stack->setCurrentIndex(i);
        QApplication::processEvents();
      };
      const int current = stack->currentIndex();
      for (int i = 0; i < stack->count(); ++i) {
        if (stack->currentIndex() != i) {
          choose(i);
          CheckShown(window);
        }
        if (QWidget* page = stack->widget(i)) CheckPages(window, *page);
      }
      if (stack->currentIndex() != current) choose(current);
    }
  }

  void CheckShown(QWidget& window) {
    for (QWidget* w : window.findChildren<QWidget*>()) {
      if (!w->isVisible() || w->window() != &window) continue;
      Need n;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        n = ButtonNeed(*b);
      } else if (auto* l = qobject_cast<QLabel*>(w)) {
        n = LabelNeed(*l);
      } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A spin box's edit is checked with its box.
        if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget())) n = LineEditNeed(*e);
      } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        n = GroupNeed(*g);
      } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        // The number shown, in the box's edit beside the arrows.
        if (auto* edit = s->findChild<QLineEdit*>(); edit && !s->text().isEmpty())
          n = {s->text(), QSize(s->fontMetrics().horizontalAdvance(s->text()) + 2 * 2, 0), edit->size()};
      } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->count() > 0) n = {c->currentText(), QSize(c->sizeHint().width(), 0), c->size()};
      } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i)
          if (!t->tabText(i).isEmpty() && t->isTabVisible(i)) n.text += Plain(t->tabText(i)) + QLatin1Char('|');
        n.needed = QSize(t->sizeHint().width(), 0);
        n.has = t->size();
      } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
        CheckHeader(*h, qobject_cast<QAbstractItemView*>(h->parentWidget()));
      }
      if (n.text.isEmpty()) continue;
      Compare(*w, n);
      CheckInside(*w, window, n.text);
    }
    // Column captions and cells of views whose header is hidden.
    for (QTreeView* view : window.findChildren<QTreeView*>())
      if (view->isVisible() && view->window() == &window && view->isHeaderHidden())
        CheckHeader(*view->header(), view);
  }

  std::string where_;
  std::set<std::string> faults_;
};

class DialogTexts : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    // The fonts users see; offscreen Qt otherwise measures with whatever
    // font it finds first.
    for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"})
      fontsLoaded_ = QFontDatabase::addApplicationFont(QString::fromLatin1(font)) >= 0 && fontsLoaded_;
    savedFont_ = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  static void TearDownTestSuite() { QApplication::setFont(savedFont_); }

  void SetUp() override {
    ASSERT_TRUE(fontsLoaded_) << "DejaVu Sans and IPA Gothic are needed (fonts-dejavu-core, fonts-ipafont-gothic)";
  }

  static bool SwitchTo(TTranslation& translation, const std::string& abbrev) {
    for (int i = 0; i < translation.GetLanguageCount(); ++i)
      if (translation.Languages()[static_cast<size_t>(i)].info.actLangAbbrev == abbrev)
        return translation.SwitchToLanguageByIndex(i);
    return false;
  }

  static std::string Report(const std::set<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += "  " + f + "\n";
    return text;
  }

  static inline bool fontsLoaded_ = true;
  static inline QFont savedFont_;
};

TEST_P(DialogTexts, FitTheirWidgets) {
  const std::string language = GetParam();
  TQtBitmapReader pictures;
  OEMBitmapReader = &pictures;
  TOEMIni branding(kAppDir);
  branding.Load();
  OEMIni = &branding;
  TTranslation translation;
  translation.SetBranding(&branding);
  Translation = &translation;
  ASSERT_TRUE(translation.ReadLanguageInfos(kAppDir + "lif"));
  ASSERT_TRUE(SwitchTo(translation, language));
  std::set<std::string> faults;
  int dialogs = 0;
  VisitDialogs(branding, kAppDir, [&](QWidget& dialog, const char* name) {
    ++dialogs;
    Checker checker(name);
    checker.CheckWindow(dialog);
    faults.insert(checker.Faults().begin(), checker.Faults().end());
  });
  Translation = nullptr;
  OEMIni = nullptr;
  OEMBitmapReader = nullptr;
  EXPECT_GT(dialogs, 20);
  EXPECT_TRUE(faults.empty()) << language << ":\n" << Report(faults);
}

// The main window at its start-up size, with the language chosen at its
// first activation.
TEST_P(DialogTexts, FitTheMainWindow) {
  const std::string language = GetParam();
  mainformtest::MainFormEnv env;
  for (const char* file : {"en.lif", "ge.lif", "ja.lif"})
    std::filesystem::copy_file(kAppDir + "lif/" + file, env.dir.File(std::string("lif/") + file));
  TMainForm& form = env.Make();
  for (int i = 0; i < env.translation.GetLanguageCount(); ++i)
    if (env.translation.Languages()[static_cast<size_t>(i)].info.actLangAbbrev == language)
      env.services.chosenLanguage = i;
  form.show();
  form.FormActivate();
  QApplication::processEvents();
  ASSERT_EQ(env.translation.GetLangAbbrev(), language);
  Checker checker("main window");
  checker.CheckWindow(form);
  EXPECT_TRUE(checker.Faults().empty()) << language << ":\n" << Report(checker.Faults());
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts, ::testing::Values("en", "ge", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
