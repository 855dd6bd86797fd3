/*
 * Builds the options pages once and moves values between their controls and a TOptions that the
 * caller owns. Execute is the path through it: FormActivate creates the drive rows, Fill loads the
 * controls, the dialog runs modally, and TransferOptions copies the controls back after OK. The
 * options_ pointer is set only while Execute runs, and Fill needs both it and the drive rows.
 * Check boxes go through one table, which ties each English caption to a TOptions field and finds
 * the box by that caption.
 */
#include "ui/optionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>
#include <exception>

#include "core/debugbox.h"
#include "core/numbertext.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "ui/qstringconv.h"
#include "ui/translatewidgets.h"

namespace {

// The check boxes of the dialog and the fields they edit.
struct CheckField {
  // Must equal the caption given to the box letter for letter. CheckBox returns nullptr for a
  // caption it can't find, and Fill and TransferOptions use the result unchecked.
  const char* caption;
  bool TOptions::*field;
};

// Fill and TransferOptions both walk this table, so a new check box needs an entry here as well as
// a place on one of the pages; without the entry it would show but neither load nor store its
// value.
const CheckField kCheckFields[] = {
    {TranslateLater("Skip wizard on program start"), &TOptions::SkipWizardOnStart},
    {TranslateLater("Use system icons"), &TOptions::UseSystemIcons},
    {TranslateLater("Automatically rename duplicate files and folders"), &TOptions::AutoRenameDuplicates},
    {TranslateLater("Allow saving on drive to be recovered"), &TOptions::allowSavingOnSameDevice},
    {TranslateLater("Recover original file timestamps"), &TOptions::RecoverOriginalTimeStamps},
    {TranslateLater("Recover original file attributes"), &TOptions::RecoverOriginalAttributes},
    {TranslateLater("Find FAT drive data"), &TOptions::FindFATData},
    {TranslateLater("Find NTFS drive data"), &TOptions::FindNTFSData},
    {TranslateLater("Find Lost Files (raw data)"), &TOptions::FindLostFiles},
    {TranslateLater("Find MPEG audio (MP3) in Full Scan"), &TOptions::FindMPEGAudio},
    {TranslateLater("Find MPEG video+audio (MPEG1/2) in Full Scan"), &TOptions::FindMPEGVideo},
    {TranslateLater("Find Office files in .MOF Lost Files"), &TOptions::FindOfficeFiles},
    {TranslateLater("Analyse ZIP files and detect MS-Office 2007 files"), &TOptions::AnalyseZipFiles},
    {TranslateLater("Minimum file size:"), &TOptions::limitLostMinSize},
    {TranslateLater("Maximum file size:"), &TOptions::limitLostMaxSize},
    {TranslateLater("Skip bad clusters"), &TOptions::skipBadClus},
    {TranslateLater("Use NTFS cluster bitmap for file condition"), &TOptions::UseClusBitmap},
    {TranslateLater("Show lost drives"), &TOptions::ShowLostDrives},
    {TranslateLater("Show rebuilt drives"), &TOptions::ShowRebuiltDrives},
    {TranslateLater("&Ignore all errors"), &TOptions::IgnoreAllErrors},
    {TranslateLater("Only find files with mask:"), &TOptions::FindWithMask},
    {TranslateLater("Rebuild folder structure"), &TOptions::RebuildFolderStruc},
    {TranslateLater("Do not find files with zero size"), &TOptions::FindZeroSizeFiles},
    {TranslateLater("Enable Windows serious error messages"), &TOptions::EnableWinErrorMsg},
    {TranslateLater("Enable read-ahead caching"), &TOptions::EnableCache},
    {TranslateLater("Mount bad or empty drives"), &TOptions::MountBadDrives},
};

// Does not translate: the widgets are built with English texts, and Execute passes the whole
// dialog to TranslateComponent before showing it.
QString English(const char* text) { return QString::fromUtf8(text); }

// The translation of a text with one "%d", filled with n.
QString TranslatedNumber(const std::string& english, int n) {
  return ToQString(FormatCountText(Translate(english), n));
}

// The group gets a QVBoxLayout, which callers rely on: AddCheck appends to it, and the page
// builders cast it back to add rows.
QGroupBox* AddGroup(QWidget* page, QVBoxLayout* layout, const char* title) {
  auto* group = new QGroupBox(English(title), page);
  new QVBoxLayout(group);
  layout->addWidget(group);
  return group;
}

}  // namespace

// Without a range of its own a QSpinBox would stop at 99.
TSizeSpinBox::TSizeSpinBox(QWidget* parent) : QSpinBox(parent) { setRange(0, INT_MAX); }

// Clamps while the user types. "3000000000" is read as 64 bits, exceeds 2147483647 and is replaced
// by that number at once; QSpinBox alone would refuse the digit that crosses the limit.
QValidator::State TSizeSpinBox::validate(QString& input, int& pos) const {
  bool ok = false;
  qlonglong value = input.trimmed().toLongLong(&ok);
  if (!ok && !input.trimmed().isEmpty()) {
    // Digits too many for even 64 bits.
    bool digits = !input.trimmed().isEmpty();
    for (QChar c : input.trimmed()) digits = digits && c.isDigit();
    if (!digits) return QValidator::Invalid;
    // Twenty nines overflow even qlonglong, so the parse fails although the text is all digits.
    // The largest value stands in for them and sends the text through the clamp below. Text with
    // any other character, a minus sign included, has already been refused if it did not parse.
    value = LLONG_MAX;
    ok = true;
  }
  if (ok && value > INT_MAX) {
    input = QString::number(INT_MAX);
    // The text was replaced, so the cursor goes behind its last digit; the old position could lie
    // past the end of the shorter text.
    pos = static_cast<int>(input.size());
    return QValidator::Acceptable;
  }
  // Empty text and numbers up to INT_MAX get the usual range check of QSpinBox.
  return QSpinBox::validate(input, pos);
}

// Qt calls this when editing ends on text that is not acceptable. A number that fits an int is
// left as it is; "3000000000" does not fit and becomes 2147483647.
void TSizeSpinBox::fixup(QString& input) const {
  bool ok = false;
  input.trimmed().toInt(&ok);
  if (!ok) input = QString::number(INT_MAX);
}

TOptionsDialog::TOptionsDialog(QWidget* parent, const TOEMIniabstract* branding) : QDialog(parent) {
  setWindowTitle(English(TranslateLater("Options")));
  // The global settings can be null too, so each use below tests the pointer again.
  if (!branding) branding = OEMIni;
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  // Every tab shows in full in every language: the tab row is as wide as
  // all captions, and the dialog at least as wide as the row.
  pages_->setUsesScrollButtons(false);
  pages_->setElideMode(Qt::ElideNone);
  // The order of these calls fixes the page numbers, 0 for Misc to 4 for Drive access. Execute's
  // page argument and opScanFilter below count on it, so a page moved or inserted here shifts
  // them.
  pages_->addTab(BuildMiscPage(), English(TranslateLater("Misc")));
  pages_->addTab(BuildFilesPage(), English(TranslateLater("Files")));
  pages_->addTab(BuildScanOptionsPage(), English(TranslateLater("Scan options")));
  pages_->addTab(BuildScanFilterPage(), English(TranslateLater("Scan filter")));
  pages_->addTab(BuildDriveAccessPage(), English(TranslateLater("Drive access")));
  layout->addWidget(pages_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(English(TranslateLater("OK")), this);
  auto* cancel = new QPushButton(English(TranslateLater("Cancel")), this);
  save_ = new QPushButton(English(TranslateLater("&Save")), this);
  ok->setDefault(true);
  for (QPushButton* b : {ok, cancel, save_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Save has its own slot instead of accept, which is what keeps the dialog open.
  connect(save_, &QPushButton::clicked, this, &TOptionsDialog::ButtonSaveClick);

  // What the edition leaves out.
  if (branding && !branding->enableWizard) startOptions_->hide();
  // Hiding comes after the pages are built, because the boxes are looked up among the existing
  // children. Hidden controls still take part in Fill and TransferOptions, so their options pass
  // through with the values they had.
  if (branding && !branding->enableFindLostDrives) {
    findGroup_->hide();
    CheckBox("Show rebuilt drives")->hide();
    CheckBox("Show lost drives")->hide();
    pages_->setTabVisible(opScanFilter, false);
  }
}

// The English caption also becomes the object name. The name stays the same when the visible text
// changes, so CheckBox keeps finding the box in any language. A parent without a layout gets the
// box as a child only, and the caller has to place it.
QCheckBox* TOptionsDialog::AddCheck(QWidget* parent, const char* caption) {
  auto* box = new QCheckBox(English(caption), parent);
  box->setObjectName(English(caption));
  if (parent->layout()) parent->layout()->addWidget(box);
  return box;
}

// Searches all descendants, so it doesn't matter which page or group holds the box.
QCheckBox* TOptionsDialog::CheckBox(const char* caption) const { return findChild<QCheckBox*>(English(caption)); }

QWidget* TOptionsDialog::BuildMiscPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  QGroupBox* fontGroup = AddGroup(page, layout, TranslateLater("File list font"));
  auto* fontRow = new QHBoxLayout;
  fontName_ = new QLineEdit(fontGroup);
  // The name changes only through the font dialog or Fill, which set the sample along with it;
  // typing here would let the two drift apart.
  fontName_->setReadOnly(true);
  auto* select = new QPushButton(English(TranslateLater("S&elect...")), fontGroup);
  connect(select, &QPushButton::clicked, this, &TOptionsDialog::ButtonSelectFontClick);
  fontRow->addWidget(fontName_);
  fontRow->addWidget(select);
  // QLayout itself has no addLayout, hence the cast to the type that AddGroup created.
  static_cast<QVBoxLayout*>(fontGroup->layout())->addLayout(fontRow);
  fontSample_ = new QLabel(QStringLiteral("AaBbYyZz"), fontGroup);
  fontSample_->setFrameShape(QFrame::Panel);
  fontSample_->setMinimumHeight(40);
  fontGroup->layout()->addWidget(fontSample_);
  startOptions_ = AddGroup(page, layout, TranslateLater("Start options"));
  AddCheck(startOptions_, "Skip wizard on program start");
  AddCheck(AddGroup(page, layout, TranslateLater("Icons")), "Use system icons");
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::BuildFilesPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  QGroupBox* deleted = AddGroup(page, layout, TranslateLater("Deleted character"));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(English(TranslateLater("Character for deleted files on FAT drives:")), deleted));
  deletedChar_ = new QLineEdit(deleted);
  // TransferOptions takes only the first character, so no more can be entered.
  deletedChar_->setMaxLength(1);
  deletedChar_->setMaximumWidth(40);
  row->addWidget(deletedChar_);
  row->addStretch();
  static_cast<QVBoxLayout*>(deleted->layout())->addLayout(row);
  QGroupBox* saving = AddGroup(page, layout, TranslateLater("Saving"));
  for (const char* caption : {"Automatically rename duplicate files and folders", "Allow saving on drive to be recovered",
                              "Recover original file timestamps", "Recover original file attributes"})
    AddCheck(saving, caption);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::BuildScanOptionsPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  findGroup_ = AddGroup(page, layout, TranslateLater("Drive scan"));
  for (const char* caption :
       {"Find FAT drive data", "Find NTFS drive data", "Find Lost Files (raw data)", "Find MPEG audio (MP3) in Full Scan",
        "Find MPEG video+audio (MPEG1/2) in Full Scan", "Find Office files in .MOF Lost Files",
        "Analyse ZIP files and detect MS-Office 2007 files"})
    AddCheck(findGroup_, caption);
  auto* sizes = new QGridLayout;
  lostMinSize_ = new TSizeSpinBox(findGroup_);
  lostMaxSize_ = new TSizeSpinBox(findGroup_);
  // These two boxes bypass AddCheck, which would append them to the group's column instead of the
  // grid cell beside their spin box. They therefore need their object names set by hand for
  // CheckBox to find them.
  auto* minCheck = new QCheckBox(English("Minimum file size:"), findGroup_);
  minCheck->setObjectName(English("Minimum file size:"));
  auto* maxCheck = new QCheckBox(English("Maximum file size:"), findGroup_);
  maxCheck->setObjectName(English("Maximum file size:"));
  sizes->addWidget(minCheck, 0, 0);
  sizes->addWidget(lostMinSize_, 0, 1);
  sizes->addWidget(maxCheck, 1, 0);
  sizes->addWidget(lostMaxSize_, 1, 1);
  static_cast<QVBoxLayout*>(findGroup_->layout())->addLayout(sizes);

  QGroupBox* selected = AddGroup(page, layout, TranslateLater("Selected drive"));
  auto* fatRow = new QHBoxLayout;
  fatRow->addWidget(new QLabel(English(TranslateLater("Use FAT:")), selected));
  useFAT_ = new QComboBox(selected);
  fatRow->addWidget(useFAT_);
  fatRow->addStretch();
  static_cast<QVBoxLayout*>(selected->layout())->addLayout(fatRow);
  AddCheck(selected, "Skip bad clusters");
  AddCheck(selected, "Use NTFS cluster bitmap for file condition");

  QGroupBox* drives = AddGroup(page, layout, TranslateLater("Drive scan"));
  for (const char* caption : {"Show lost drives", "Show rebuilt drives", "&Ignore all errors"}) AddCheck(drives, caption);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::BuildScanFilterPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  AddCheck(page, "Only find files with mask:");
  filesMask_ = new QComboBox(page);
  // The listed masks are only suggestions; the user may type any other, and TransferOptions reads
  // the text and not the index.
  filesMask_->setEditable(true);
  filesMask_->addItems({QString::fromUtf8(kDefaultFilesMask), QStringLiteral("*.DOC; *.XLS; *.MDB; *.PPT"),
                        QStringLiteral("*.AVI"), QStringLiteral("*.MPG; *.MP3; *.MP2")});
  layout->addWidget(filesMask_);
  AddCheck(page, "Rebuild folder structure");
  AddCheck(page, "Do not find files with zero size");
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::BuildDriveAccessPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(English(TranslateLater("Check accessibility (for drive scanning):")), page));
  accessTree_ = new QTreeWidget(page);
  accessTree_->setRootIsDecorated(false);
  layout->addWidget(accessTree_);
  auto* row = new QHBoxLayout;
  auto* checkAll = new QPushButton(English(TranslateLater("Check all")), page);
  auto* uncheckAll = new QPushButton(English(TranslateLater("Uncheck all")), page);
  connect(checkAll, &QPushButton::clicked, this, [this] { SetAllAccess(true); });
  connect(uncheckAll, &QPushButton::clicked, this, [this] { SetAllAccess(false); });
  row->addWidget(checkAll);
  row->addWidget(uncheckAll);
  row->addStretch();
  layout->addLayout(row);
  for (const char* caption :
       {"Enable Windows serious error messages", "Enable read-ahead caching", "Mount bad or empty drives"})
    AddCheck(page, caption);
  return page;
}

// Builds the rows a single time, since a second run would append all 257 again. It must come
// before Fill and TransferOptions, which address the rows by index without checking that they
// exist.
void TOptionsDialog::FormActivate() {
  if (setUpDone_) return;
  setUpDone_ = true;
  accessTree_->setColumnCount(2);
  accessTree_->setHeaderLabels({ToQString(Translate("Drive")), ToQString(Translate("Description"))});
  // The first column is as wide as its longest name and caption in the
  // language and font shown ("Logische Laufwerke" with its check box).
  accessTree_->header()->setMinimumSectionSize(120);
  accessTree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  accessTree_->setColumnWidth(1, 200);
  QList<QTreeWidgetItem*> items;
  items.append(new QTreeWidgetItem({ToQString(Translate("Logical drives")), ToQString(Translate("DOS/Windows drives"))}));
  // Row 0 holds the logical drives, so physical drive k sits in row k + 1. Names count from 0 and
  // descriptions from 1: k = 0 gives "FD0" and "Floppy disk 1".
  for (int k = 0; k < 128; ++k)
    items.append(new QTreeWidgetItem(
        {QStringLiteral("FD%1").arg(k), TranslatedNumber(TranslateLater("Floppy disk %d"), k + 1)}));
  // Hard drives keep their number from 128 on in the name, while the description starts again at
  // 1: k = 128 gives "HD128" and 128 - 127 = 1.
  for (int k = 128; k < 256; ++k)
    items.append(new QTreeWidgetItem(
        {QStringLiteral("HD%1").arg(k), TranslatedNumber(TranslateLater("Hard drive/Removable %d"), k - 127)}));
  // The flag only permits a check box; it appears once Fill or SetAllAccess gives the row a check
  // state.
  for (QTreeWidgetItem* item : items) item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  accessTree_->addTopLevelItems(items);
}

// Changes the rows only. The options follow when TransferOptions runs, so Cancel still drops the
// change.
void TOptionsDialog::SetAllAccess(bool on) {
  for (int i = 0; i < accessTree_->topLevelItemCount(); ++i)
    accessTree_->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Loads every control from the options. Needs options_ set and the rows of FormActivate in place.
void TOptionsDialog::Fill() {
  TOptions& o = *options_;
  auto state = [](bool on) { return on ? Qt::Checked : Qt::Unchecked; };
  accessTree_->topLevelItem(0)->setCheckState(0, state(o.LogDriveAccess));
  // The offset of 1 skips the logical drives row; TransferOptions must use the same one.
  for (int k = 0; k < kPhysDriveCount; ++k) accessTree_->topLevelItem(k + 1)->setCheckState(0, state(o.PhysDriveAccess[k]));
  for (const CheckField& c : kCheckFields) CheckBox(c.caption)->setChecked(o.*c.field);
  fontName_->setText(QString::fromStdString(o.FileListFont.Name));
  QFont font(QString::fromStdString(o.FileListFont.Name));
  // QFont accepts only point sizes above 0; with any other stored size the sample keeps the
  // default size.
  if (o.FileListFont.Size > 0) font.setPointSize(o.FileListFont.Size);
  fontSample_->setFont(font);
  deletedChar_->setText(QString(QChar(o.DeletedChar)));
  lostMinSize_->setValue(o.LostMinSize);
  lostMaxSize_->setValue(o.LostMaxSize);
  // The box is refilled on each run, because the number of FATs may differ from the last one.
  useFAT_->clear();
  useFAT_->setEnabled(o.hasFAT);
  if (o.hasFAT) {
    useFAT_->addItem(ToQString(Translate("no FAT")));
    for (int k = 1; k <= o.numFATs; ++k) useFAT_->addItem(TranslatedNumber(TranslateLater("FAT %d"), k));
    // Index 0 is "no FAT" and index k is FAT k, so the index is the stored value itself. With two
    // FATs the box has three entries; a stored 2 selects "FAT 2", a stored 5 falls back to 0.
    useFAT_->setCurrentIndex(o.useFAT < useFAT_->count() ? o.useFAT : 0);
  }
  filesMask_->setCurrentText(QString::fromStdString(o.FilesMask));
}

// Runs for OK and for Save. Outside Execute there are no options to write to, and the call does
// nothing.
void TOptionsDialog::TransferOptions() {
  if (!options_) return;
  TOptions& o = *options_;
  try {
    o.LogDriveAccess = accessTree_->topLevelItem(0)->checkState(0) == Qt::Checked;
    for (int k = 0; k < kPhysDriveCount; ++k)
      o.PhysDriveAccess[k] = accessTree_->topLevelItem(k + 1)->checkState(0) == Qt::Checked;
    for (const CheckField& c : kCheckFields) o.*c.field = CheckBox(c.caption)->isChecked();
    o.FileListFont.Name = fontName_->text().toStdString();
    QFont font = fontSample_->font();
    // A font set in pixels reports a point size of -1; the stored size, resolution and height then
    // stay as they were.
    if (font.pointSize() > 0) {
      o.FileListFont.Size = font.pointSize();
      o.FileListFont.PixelsPerInch = logicalDpiY();
      // Converts points to pixels, adding half of 72 to round to the nearest, and stores the
      // result as a negative number. For 10 points at 96 pixels per inch: 960 + 36 = 996, divided
      // by 72 gives 13, stored as -13.
      o.FileListFont.Height = -(font.pointSize() * o.FileListFont.PixelsPerInch + 36) / 72;
    }
    // An emptied field keeps the previous character.
    if (!deletedChar_->text().isEmpty()) o.DeletedChar = deletedChar_->text().at(0).unicode();
    o.LostMinSize = lostMinSize_->value();
    o.LostMaxSize = lostMaxSize_->value();
    // Without a FAT the box is empty and its index is -1, so the stored choice is left alone.
    if (o.hasFAT && useFAT_->currentIndex() >= 0) o.useFAT = static_cast<uint8_t>(useFAT_->currentIndex());
    o.FilesMask = filesMask_->currentText().toStdString();
    // The list is derived from the same text as FilesMask, so the two have to be updated together.
    o.MaskList = SplitFilesMask(filesMask_->currentText().toStdU16String());
  } catch (const std::exception&) {
    DebugOutput("TOptionsDialog.TransferOptions: exception occured", 1);
  }
}

// The caller's object is edited in place and must outlive the call. Returns true only for OK;
// values stored by Save during the run stay even if Cancel follows.
bool TOptionsDialog::Execute(TOptions& options, int page) {
  FormActivate();
  options_ = &options;
  Fill();
  // A page number out of range leaves the current tab selected.
  if (page >= 0 && page < pages_->count()) pages_->setCurrentIndex(page);
  TranslateComponent(this);
  bool ok = exec() == QDialog::Accepted;
  if (ok) TransferOptions();
  // The reference ends with this call, so no later click or TransferOptions call may reach the
  // options through it.
  options_ = nullptr;
  return ok;
}

void TOptionsDialog::ButtonSelectFontClick() {
  bool ok = false;
  QFont font = QFontDialog::getFont(&ok, fontSample_->font(), this);
  if (!ok) return;
  // Sizes are held to 8 to 14 points: 20 becomes 14 and 6 becomes 8. A font without a point size
  // passes unchanged.
  if (font.pointSize() > 0) font.setPointSize(qBound(8, font.pointSize(), 14));
  fontName_->setText(font.family());
  fontSample_->setFont(font);
}

// Copies first, since Save writes out the object and not the controls.
void TOptionsDialog::ButtonSaveClick() {
  if (!options_) return;
  TransferOptions();
  options_->Save();
}
