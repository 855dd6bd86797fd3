/*
 * Lays out a fixed-size dialog with a picture, a heading bar and a sorted list, and turns the
 * picked line into an index into the translation object's languages. ChooseLanguage refills the
 * list on each call, so it follows the current languages and branding. The index is stored only
 * after OK with a line selected; otherwise LanguageIndex keeps the previous choice, or -1 when
 * there was none.
 */
#include "ui/languagedialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/oempictures.h"
#include "ui/qstringconv.h"
#include "ui/tcolor.h"

namespace {

constexpr int kWidth = 488;
constexpr int kHeight = 331;
constexpr TColor kPanelColor = 0x4141A7;

QString English(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// The fallback OEMIni may be null as well, so branding_ is tested again before each use.
TLanguageDialog::TLanguageDialog(QWidget* parent, TOEMIniabstract* branding)
    : QDialog(parent), branding_(branding ? branding : OEMIni) {
  setWindowTitle(English(TranslateLater("Choose language...")));
  setFixedSize(kWidth, kHeight);

  image1_ = new QLabel(this);
  image1_->setGeometry(0, 0, kWidth, 72);
  image1_->setAlignment(Qt::AlignCenter);
  if (OEMIni) {
    TQtControl control(image1_);
    OEMIni->AssignResource("languagedlgback.bmp", control);
    // The width is read after the picture has been assigned. A label 400 wide would go to x = (488
    // - 400) / 2 = 44.
    image1_->move((kWidth - image1_->width()) / 2, 4);
  }

  auto* panel = new QWidget(this);
  panel->setGeometry(16, 80, kWidth - 32, 32);
  // A plain child widget does not paint its palette's window colour unless this is switched on.
  panel->setAutoFillBackground(true);
  QPalette colours = panel->palette();
  colours.setColor(QPalette::Window, ToQColor(kPanelColor));
  panel->setPalette(colours);
  auto* label = new QLabel(English(TranslateLater("Please select your language:")), panel);
  label->setGeometry(0, 0, panel->width(), panel->height());
  label->setAlignment(Qt::AlignCenter);

  listBox1_ = new QListWidget(this);
  listBox1_->setGeometry(16, 120, kWidth - 32, 160);
  // Sorting by the shown text separates row numbers from language indexes, which is why FillList
  // stores the index in each item.
  listBox1_->setSortingEnabled(true);
  listBox1_->setSelectionMode(QAbstractItemView::SingleSelection);
  listBox1_->setUniformItemSizes(true);
  listBox1_->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));

  ok_ = new QPushButton(English(TranslateLater("OK")), this);
  ok_->setGeometry(kWidth - 200, kHeight - 40, 88, 28);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(English(TranslateLater("Cancel")), this);
  cancel->setGeometry(kWidth - 104, kHeight - 40, 88, 28);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLanguageDialog::FillList() {
  listBox1_->clear();
  if (!Translation) return;
  const bool native = branding_ && branding_->showNativeLanguagesNames;
  const std::string preselect = branding_ ? branding_->defaultLanguage : std::string("English");
  const std::vector<TExtLanguageInfo>& languages = Translation->Languages();
  QListWidgetItem* chosen = nullptr;
  for (size_t i = 0; i < languages.size(); ++i) {
    const TLanguageInfo& info = languages[i].info;
    const QString text = native ? ToQString(info.langNameNative) : QString::fromStdString(info.dname);
    // Passing the list as parent inserts the item at its sorted place and gives the list
    // ownership.
    auto* item = new QListWidgetItem(text, listBox1_);
    item->setData(Qt::UserRole, static_cast<int>(i));
    // The match uses dname even when native names are shown, and the first of several equal names
    // wins. Keeping the pointer instead of the row works although later insertions may shift the
    // item.
    if (!chosen && info.dname == preselect) chosen = item;
  }
  listBox1_->clearSelection();
  // Without a match no line is selected, and OK then counts as no choice until the user picks one.
  listBox1_->setCurrentRow(-1);
  if (chosen) listBox1_->setCurrentItem(chosen);
}

bool TLanguageDialog::ChooseLanguage() {
  FillList();
  if (MainWindow) move(MainWindow->frameGeometry().center() - rect().center());
  if (exec() != QDialog::Accepted) return false;
  const QList<QListWidgetItem*> selected = listBox1_->selectedItems();
  if (selected.isEmpty()) return false;
  languageIndex_ = selected.first()->data(Qt::UserRole).toInt();
  return true;
}
