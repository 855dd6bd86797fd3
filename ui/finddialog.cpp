/*
 * Runs a file search from a fixed-size modeless dialog and shows its progress in the same window.
 * The constructor builds the controls and the type list; ShowForDrive then resets the state of the
 * last search and opens the window, so it belongs before each StartFinding. StartFinding turns the
 * controls into criteria and folders and passes the dialog to TFindSearch as its progress
 * receiver. cancel_ carries the user's wish to stop to the search, and searching_ keeps the main
 * window disabled until the search has returned.
 */
#include "ui/finddialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "core/buffers.h"
#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/mainsurface.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/customdrive.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/oempictures.h"
#include "ui/optionsdialog.h"
#include "ui/qstringconv.h"
#include "ui/shelltypes_qt.h"
#include "ui/splashdialog.h"

namespace {

constexpr int kClientHeight = 380;
constexpr int kMaxShownHits = 9;
// The closed dialog is 4 + 300 + 4 = 308 pixels wide. The options box starts at that same x, so
// opening it widens the window to 308 + 331 + 4 = 643 and moves nothing.
const QRect kNamePanelArea(4, 4, 300, kClientHeight - 8);
const QRect kOptionsArea(308, 4, 331, kClientHeight - 8);

QString English(const char* text) { return QString::fromUtf8(text); }

// TDateTime of a date at 00:00.
TDateTime DateValue(const QDate& date) { return static_cast<double>(QDate(1899, 12, 30).daysTo(date)); }

// Reverses DateValue; the cast drops a time of day, so 36526.75 gives 1 January 2000.
QDate DateOf(TDateTime value) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(value)); }

// Returns the widget with its own type, so a control can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

// The order matters: the panel and the box must exist before their sizes and captions are read,
// and BuildTypeList fills the model that BuildOptionsBox creates. Both branding and OEMIni may be
// null; the "Lost" box is then hidden and the options button gets no picture.
TFindDialog::TFindDialog(QWidget* parent, TOEMIniabstract* branding) : QDialog(parent) {
  if (!branding) branding = OEMIni;
  setWindowTitle(English(TranslateLater("Find Files")));
  namePanel_ = BuildNamePanel();
  namePanel_->setGeometry(kNamePanelArea);
  groupBox1_ = BuildOptionsBox();
  groupBox1_->setGeometry(kOptionsArea);
  groupBox1_->hide();
  setFixedSize(namePanel_->geometry().x() + namePanel_->width() + 4, kClientHeight);
  // Kept without the open or closed mark, which ShowSearchOptionsCaption appends.
  searchOptionsBase_ = buttonSearchOptions_->text();

  BuildTypeList();
  const QDate today = QDate::currentDate();
  // One month that includes today: on 15 March the range starts on 16 February.
  dateTimePickerDateBetweenFrom_->setDate(today.addMonths(-1).addDays(1));
  dateTimePickerDateBetweenTo_->setDate(today);
  if (!branding || !branding->enableFindLostData) checkBoxSearchLost_->hide();
  if (OEMIni) {
    TQtControl control(buttonSearchOptions_);
    OEMIni->AssignResource("btnfindoptions.bmp", control);
  }
}

// The progress labels and the hit list share this panel with the name field, so they stay visible
// while the options are closed.
QWidget* TFindDialog::BuildNamePanel() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(English(TranslateLater("Name")), panel));
  editName_ = Named(new QLineEdit(panel), "EditName");
  // One literal per text, so that the language-file check finds it.
  // clang-format off
  editName_->setToolTip(English(TranslateLater("Use file mask to search for all files that match the file mask (e.g. '*NOTE*.TXT' will search all .TXT-files including the word 'NOTE' )")));
  // clang-format on
  layout->addWidget(editName_);
  labelScanning_ = Named(new QLabel(panel), "LabelScanning");
  // Paths must show as they are; with automatic detection a name that contains tags could be taken
  // for rich text.
  labelScanning_->setTextFormat(Qt::PlainText);
  labelHits_ = Named(new QLabel(panel), "LabelHits");
  listBoxFound_ = Named(new QListWidget(panel), "ListBoxFound");
  layout->addWidget(labelScanning_);
  layout->addWidget(labelHits_);
  layout->addWidget(listBoxFound_, 1);

  auto* buttons = new QHBoxLayout;
  buttonStart_ = Named(new QPushButton(English(TranslateLater("&Start")), panel), "ButtonStart");
  buttonStart_->setDefault(true);
  buttonCancel_ = Named(new QPushButton(English(TranslateLater("Cancel")), panel), "ButtonCancel");
  buttons->addWidget(buttonStart_);
  buttons->addWidget(buttonCancel_);
  layout->addLayout(buttons);
  buttonSearchOptions_ =
      Named(new QPushButton(English(TranslateLater("Search options")), panel), "ButtonSearchOptions");
  layout->addWidget(buttonSearchOptions_);
  connect(buttonStart_, &QPushButton::clicked, this, &TFindDialog::ButtonStartClick);
  connect(buttonCancel_, &QPushButton::clicked, this, &TFindDialog::ButtonCancelClick);
  connect(buttonSearchOptions_, &QPushButton::clicked, this, &TFindDialog::ButtonSearchOptionsClick);
  return panel;
}

// Lays the options out from top to bottom and records which controls belong to the type, size and
// date filters. A control added to one of these filters must also join its vector, or
// UpdateOptionControls leaves it visible when the filter is off.
QGroupBox* TFindDialog::BuildOptionsBox() {
  auto* box = Named(new QGroupBox(English(TranslateLater("Search options")), this), "GroupBox1");
  auto* rows = new QVBoxLayout(box);
  auto check = [box](const char* caption, const char* name, bool checked) {
    auto* c = Named(new QCheckBox(English(caption), box), name);
    c->setChecked(checked);
    return c;
  };
  auto label = [box](const char* caption) { return new QLabel(English(caption), box); };
  // One line of controls; stretch gives the control that takes the free
  // width, indent moves the line under the check boxes' captions.
  auto line = [rows](std::initializer_list<QWidget*> widgets, QWidget* stretch, bool indent) {
    auto* row = new QHBoxLayout;
    if (indent) row->addSpacing(20);
    for (QWidget* w : widgets) row->addWidget(w, w == stretch ? 1 : 0);
    // Without a stretching control this spacer takes the free width, so the controls stay together
    // at the left.
    if (!stretch) row->addStretch(1);
    rows->addLayout(row);
  };
  checkBoxSearchDeleted_ = check(TranslateLater("Search 'Deleted'"), "CheckBoxSearchDeleted", true);
  checkBoxSearchRoot_ = check(TranslateLater("Search 'Root'"), "CheckBoxSearchRoot", true);
  checkBoxSearchLost_ = check(TranslateLater("Search 'Lost'"), "CheckBoxSearchLost", true);
  checkBoxCaseSensitive_ = check(TranslateLater("Case sensitive"), "CheckBoxCaseSensitive", false);
  for (QCheckBox* c : {checkBoxSearchDeleted_, checkBoxSearchRoot_, checkBoxSearchLost_, checkBoxCaseSensitive_})
    rows->addWidget(c);

  checkBoxType_ = check(TranslateLater("Type"), "CheckBoxType", false);
  comboBoxType_ = Named(new QComboBox(box), "ComboBoxType");
  typeModel_ = new QStandardItemModel(this);
  typeTree_ = Named(new QTreeView(comboBoxType_), "ComboBoxTypeTree");
  typeTree_->setHeaderHidden(true);
  typeTree_->setRootIsDecorated(false);
  typeTree_->setUniformRowHeights(true);
  comboBoxType_->setModel(typeModel_);
  comboBoxType_->setView(typeTree_);
  // The width follows the minimum of 12 characters and not the longest description, so a long type
  // name cannot push the row beyond the fixed options area.
  comboBoxType_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  comboBoxType_->setMinimumContentsLength(12);
  // Both need the filter: the closed box receives the keys itself, while the tree receives them
  // when the popup is open.
  comboBoxType_->installEventFilter(this);
  typeTree_->installEventFilter(this);
  line({checkBoxType_, comboBoxType_}, comboBoxType_, false);
  typeControls_ = {comboBoxType_};

  checkBoxSize_ = check(TranslateLater("Size"), "CheckBoxSize", false);
  comboBoxSizeType_ = Named(new QComboBox(box), "ComboBoxSizeType");
  spinEditSize_ = Named(new TSizeSpinBox(box), "SpinEditSize");
  labelKB_ = Named(label(TranslateLater("KB")), "LabelKB");
  line({checkBoxSize_, comboBoxSizeType_, spinEditSize_, labelKB_}, spinEditSize_, false);
  sizeControls_ = {comboBoxSizeType_, spinEditSize_, labelKB_};

  checkBoxDate_ = check(TranslateLater("Date"), "CheckBoxDate", false);
  comboBoxDateType_ = Named(new QComboBox(box), "ComboBoxDateType");
  line({checkBoxDate_, comboBoxDateType_}, comboBoxDateType_, false);
  radioButtonDateDays_ =
      Named(new QRadioButton(English(TranslateLater("During the last")), box), "RadioButtonDateDays");
  spinEditDateDays_ = Named(new QSpinBox(box), "SpinEditDateDays");
  // From 1 up, so the start of the range lies before its end, today.
  spinEditDateDays_->setRange(1, 999);
  QLabel* days = label(TranslateLater("day(s)"));
  line({radioButtonDateDays_, spinEditDateDays_, days}, nullptr, true);
  radioButtonDateMonths_ =
      Named(new QRadioButton(English(TranslateLater("During the last")), box), "RadioButtonDateMonths");
  spinEditDateMonths_ = Named(new QSpinBox(box), "SpinEditDateMonths");
  spinEditDateMonths_->setRange(1, 999);
  QLabel* months = label(TranslateLater("month(s)"));
  line({radioButtonDateMonths_, spinEditDateMonths_, months}, nullptr, true);
  radioButtonDateBetween_ = Named(new QRadioButton(English(TranslateLater("Between")), box), "RadioButtonDateBetween");
  // The three radio buttons have box as their parent, which makes them exclude each other. This
  // one is the starting choice and uses the dates the constructor sets.
  radioButtonDateBetween_->setChecked(true);
  line({radioButtonDateBetween_}, nullptr, true);
  dateTimePickerDateBetweenFrom_ = Named(new QDateEdit(box), "DateTimePickerDateBetweenFrom");
  dateTimePickerDateBetweenTo_ = Named(new QDateEdit(box), "DateTimePickerDateBetweenTo");
  for (QDateEdit* picker : {dateTimePickerDateBetweenFrom_, dateTimePickerDateBetweenTo_}) {
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  }
  QLabel* andLabel = label(TranslateLater("and"));
  line({dateTimePickerDateBetweenFrom_, andLabel, dateTimePickerDateBetweenTo_}, nullptr, true);
  rows->addStretch(1);
  dateControls_ = {comboBoxDateType_, radioButtonDateDays_,  spinEditDateDays_,
                   days,              radioButtonDateMonths_, spinEditDateMonths_,
                   months,            radioButtonDateBetween_, dateTimePickerDateBetweenFrom_,
                   andLabel,          dateTimePickerDateBetweenTo_};

  // setChecked does not emit clicked, so the first state is not applied from here; FormActivate
  // calls UpdateOptionControls for that.
  for (QCheckBox* c : {checkBoxType_, checkBoxSize_, checkBoxDate_})
    connect(c, &QCheckBox::clicked, this, &TFindDialog::UpdateOptionControls);
  return box;
}

// Row n of the list must stay entry n of types_, because CriteriaFromControls uses the selected
// row as an index into types_. The sort therefore comes before the rows are added, and neither
// side may be reordered alone later.
void TFindDialog::BuildTypeList() {
  DebugOutput("Getting installed file types...", 1);
  types_.clear();
  GetRegisteredFileTypes(types_);
  SortStringList(types_, [](const TFileTypeEntry& entry) { return entry.description; });
  const int count = static_cast<int>(types_.size());
  DebugOutput(StrFormat("Getting icons for installed file types (%d)...", count), 1);
  if (SplashDialog) SplashDialog->SetMaximum(count - 1);
  // Null when ShellTypes is null or of another class; the list then shows texts without icons.
  auto* icons = dynamic_cast<QtShellTypes*>(ShellTypes);
  for (const TFileTypeEntry& type : types_) {
    auto* item = new QStandardItem(QString::fromStdString(type.description));
    item->setEditable(false);
    // The icon is looked up by a made-up file name, "file" plus the type's first extension, so a
    // type without extensions gets none.
    if (icons && !type.extensions.empty())
      item->setIcon(icons->Icon(GetSystemIconIndex("file" + type.extensions.front(), faNormal, true)));
    typeModel_->appendRow(item);
    if (SplashDialog) SplashDialog->StepProgress();
  }
  DebugOutput("...done", 1);
  // With no types the index stays -1, which CriteriaFromControls skips.
  if (count > 0) comboBoxType_->setCurrentIndex(0);
}

// Reads the caption again, because a translation between construction and the first activation may
// have changed it and the constructor's copy would bring the old text back. The button must not
// carry a mark yet, or the mark would become part of the base.
void TFindDialog::InitOptions() {
  searchOptionsBase_ = buttonSearchOptions_->text();
  ShowSearchOptionsCaption();
  // CriteriaFromControls reads the choice by position, so the order is fixed: 0 created, 1
  // modified, 2 last access.
  comboBoxDateType_->clear();
  for (const char* kind : {TranslateLater("created"), TranslateLater("modified"), TranslateLater("last access")})
    comboBoxDateType_->addItem(ToQString(Translate(kind)));
  comboBoxDateType_->setCurrentIndex(0);
  // Also read by position: 1 is the maximum, any other index counts as the minimum.
  comboBoxSizeType_->clear();
  for (const char* kind : {TranslateLater("minimum"), TranslateLater("maximum")})
    comboBoxSizeType_->addItem(ToQString(Translate(kind)));
  comboBoxSizeType_->setCurrentIndex(0);
}

// Starts from the base text each time, so repeated calls do not pile up marks: "Search options >>"
// when closed, "Search options <<" when open.
void TFindDialog::ShowSearchOptionsCaption() {
  buttonSearchOptions_->setText(searchOptionsBase_ + (optionsOpen_ ? QStringLiteral(" <<") : QStringLiteral(" >>")));
}

// Undoes what the last search left behind: StartFinding leaves controls disabled, and a cancel_
// still set would make Cancelled true from the start. A null drive replaces the stored one too,
// then returns with cancel_ set and without showing the window.
void TFindDialog::ShowForDrive(TCustomDrive* drive) {
  drive_ = drive;
  SetSearchControlsEnabled(true);
  labelScanning_->clear();
  labelHits_->clear();
  listBoxFound_->clear();
  hits_ = 0;
  cancel_ = false;
  if (!drive) {
    cancel_ = true;
    return;
  }
  checkBoxSearchDeleted_->setChecked(true);
  // An earlier CD-ROM drive may have hidden the box, so it is shown again before the test.
  checkBoxSearchDeleted_->setVisible(true);
  if (drive->Device && drive->Device->DeviceType == dtCDROM) {
    // Unchecked as well as hidden, because FoldersFromControls reads the check mark whether or not
    // the box shows.
    checkBoxSearchDeleted_->setChecked(false);
    checkBoxSearchDeleted_->setVisible(false);
  }
  show();
  raise();
  activateWindow();
}

// The Cancel button is not switched here, so a running search can still be stopped.
void TFindDialog::SetSearchControlsEnabled(bool enabled) {
  groupBox1_->setEnabled(enabled);
  buttonStart_->setEnabled(enabled);
  editName_->setEnabled(enabled);
  buttonSearchOptions_->setEnabled(enabled);
}

void TFindDialog::EnableMainWindow() {
  // A running search enables it when it ends: until then the main window must
  // not drop the drive being walked.
  if (!searching_ && MainForm) MainForm->SetEnabled(true);
}

// Sets the flag and hides the window without waiting. A running search is still on the call stack
// below; it learns of the request through Cancelled, and StartFinding does the rest once it
// returns.
void TFindDialog::ButtonCancelClick() {
  cancel_ = true;
  DebugOutputTimed("TFindDialog.ButtonCancelClick: ...user canceled finding files", 1);
  hide();
  EnableMainWindow();
}

// Does the work of Cancel when the window itself is closed; accepting the event hides it, so no
// hide() is needed.
void TFindDialog::closeEvent(QCloseEvent* event) {
  cancel_ = true;
  DebugOutputTimed("TFindDialog.Formclose: finddialog closed", 1);
  DebugOutputTimed("TFindDialog.Formclose: -----------------", 1);
  EnableMainWindow();
  event->accept();
}

// Activation can come many times while the dialog is open. Filling the combo boxes again would put
// the user's choices back to the first entries, so optionsInitialised_ lets InitOptions run once.
void TFindDialog::FormActivate() {
  if (!optionsInitialised_) {
    optionsInitialised_ = true;
    InitOptions();
  } else {
    // A translation walk of the window puts the plain caption back.
    ShowSearchOptionsCaption();
  }
  UpdateOptionControls();
  if (MainForm) MainForm->SetEnabled(false);
}

void TFindDialog::FormDeactivate() { EnableMainWindow(); }

bool TFindDialog::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
  return QDialog::event(event);
}

// The name field can take the focus because ShowForDrive enables it before it calls show().
void TFindDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  editName_->setFocus();
}

// The size is fixed, so it has to be set anew with each change: 643 pixels wide when open, 308
// when closed. Hiding the box can take the focus from a control inside it, so closing returns it
// to the name field.
void TFindDialog::ButtonSearchOptionsClick() {
  optionsOpen_ = !optionsOpen_;
  if (optionsOpen_) {
    groupBox1_->show();
    setFixedSize(groupBox1_->geometry().x() + groupBox1_->width() + 4, kClientHeight);
  } else {
    groupBox1_->hide();
    setFixedSize(namePanel_->geometry().x() + namePanel_->width() + 4, kClientHeight);
    editName_->setFocus();
  }
  ShowSearchOptionsCaption();
}

// Hides all three groups first and then shows the checked ones, so the result depends on the check
// marks alone. While the options are closed, show() only marks a control, which then appears
// together with the group box.
void TFindDialog::UpdateOptionControls() {
  for (const auto* group : {&typeControls_, &sizeControls_, &dateControls_})
    for (QWidget* w : *group) w->hide();
  if (checkBoxType_->isChecked())
    for (QWidget* w : typeControls_) w->show();
  if (checkBoxSize_->isChecked())
    for (QWidget* w : sizeControls_) w->show();
  if (checkBoxDate_->isChecked())
    for (QWidget* w : dateControls_) w->show();
  ProcessMainFormMessages();
}

// With the rows Bitmap, Text, TIFF and Wave, the key T leads from Bitmap to row 1, from Text to
// row 2, and from TIFF back to row 1, as row 3 starts with another letter. A current of -1 fails
// the first test and goes straight to the search from the top. Stepping relies on types with the
// same letter being neighbours.
int TFindDialog::TypeRowForKey(QChar key, int current) const {
  const QChar letter = key.toUpper();
  const int count = typeModel_->rowCount();
  auto startsWith = [this, letter](int row) {
    const QString text = typeModel_->item(row)->text();
    return !text.isEmpty() && text.at(0).toUpper() == letter;
  };
  if (current >= 0 && current + 1 < count && startsWith(current) && startsWith(current + 1)) return current + 1;
  for (int row = 0; row < count; ++row)
    if (startsWith(row)) return row;
  return -1;
}

void TFindDialog::ComboBoxTypeKeyPress(QChar key) {
  const int row = TypeRowForKey(key, comboBoxType_->currentIndex());
  if (row >= 0) comboBoxType_->setCurrentIndex(row);
}

// Takes single letters and digits and returns true for them even without a match, so Qt's own key
// search does not act on them as well. Keys with other text or none, such as Space or the arrows,
// go on to the normal handling.
bool TFindDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != comboBoxType_ && watched != typeTree_))
    return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  if (text.size() != 1 || !text.at(0).isLetterOrNumber()) return QDialog::eventFilter(watched, event);
  if (watched == comboBoxType_) {
    ComboBoxTypeKeyPress(text.at(0));
  } else {
    // In the open popup only the highlighted row moves; the box keeps its choice until the user
    // picks a row. Without a highlighted row the index is -1, which TypeRowForKey accepts.
    const int row = TypeRowForKey(text.at(0), typeTree_->currentIndex().row());
    if (row >= 0) typeTree_->setCurrentIndex(typeModel_->index(row, 0));
  }
  return true;
}

// Size and date values are filled in even when their box is unchecked, so a user of the result
// must test sizeFilter and dateFilter first.
TFindCriteria TFindDialog::CriteriaFromControls(const QDate& today) const {
  TFindCriteria c;
  c.mask = FindMaskFromName(FromQString(editName_->text()));
  c.optionsOpen = optionsOpen_;
  c.caseSensitive = checkBoxCaseSensitive_->isChecked();
  c.typeFilter = checkBoxType_->isChecked();
  // With the type box checked but no valid row selected, extensions stays empty while typeFilter
  // is true.
  const int type = comboBoxType_->currentIndex();
  if (c.typeFilter && type >= 0 && type < static_cast<int>(types_.size()))
    for (const std::string& ext : types_[static_cast<size_t>(type)].extensions) c.extensions.push_back(Utf8ToUtf16(ext));
  c.sizeFilter = checkBoxSize_->isChecked();
  c.sizeKind = comboBoxSizeType_->currentIndex() == 1 ? fsMaximum : fsMinimum;
  c.sizeBound = FindSizeBoundFromKB(spinEditSize_->value());
  c.dateFilter = checkBoxDate_->isChecked();
  const int dateKind = comboBoxDateType_->currentIndex();
  c.dateKind = dateKind == 1 ? fdModified : dateKind == 2 ? fdLastAccess : fdCreated;
  // The picked dates hold unless a "During the last" button is checked. With today at 15 March, 7
  // days give 8 to 15 March and 1 month gives 15 February to 15 March. addMonths falls back to the
  // last day of a shorter month, so 31 March less one month is the end of February.
  QDate from = dateTimePickerDateBetweenFrom_->date(), to = dateTimePickerDateBetweenTo_->date();
  if (radioButtonDateDays_->isChecked()) {
    from = today.addDays(-spinEditDateDays_->value());
    to = today;
  } else if (radioButtonDateMonths_->isChecked()) {
    from = today.addMonths(-spinEditDateMonths_->value());
    to = today;
  }
  c.dateFrom = DateValue(from);
  c.dateTo = DateValue(to);
  return c;
}

TFindFolders TFindDialog::FoldersFromControls() const {
  TFindFolders f;
  f.deleted = checkBoxSearchDeleted_->isChecked();
  f.root = checkBoxSearchRoot_->isChecked();
  f.lost = checkBoxSearchLost_->isChecked();
  return f;
}

// Logs the criteria as the search gets them, with the dates turned back from their numbers. The
// name is the raw text of the field, not the mask made from it.
void TFindDialog::LogStart(const TFindCriteria& c, const TFindFolders& f) const {
  const std::string from = DateOf(c.dateFrom).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
  const std::string to = DateOf(c.dateTo).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
  DebugOutput(StrFormat("User selected find files: %s, use options: %d, case sensitive: %d, folder deleted: %d, "
                        "folder root: %d, folder lost: %d type: %d, size: %d, sizevalue: %llu, date: %d, "
                        "date range: %s - %s",
                        editName_->text().toStdString().c_str(), c.optionsOpen, c.caseSensitive, f.deleted, f.root,
                        f.lost, c.typeFilter, c.sizeFilter, static_cast<unsigned long long>(c.sizeBound),
                        c.dateFilter, from.c_str(), to.c_str()),
              1);
}

// Reads the controls once, before any messages are handled, so later changes cannot reach this
// search. The search runs inside this call, which returns only after Run does.
void TFindDialog::StartFinding() {
  DebugOutput("TFindDlg.Startfinding: entered", 1);
  const TFindCriteria criteria = CriteriaFromControls(QDate::currentDate());
  const TFindFolders folders = FoldersFromControls();
  LogStart(criteria, folders);
  SetSearchControlsEnabled(false);
  // Disabling the controls can take the focus from the one that had it; on this button the
  // keyboard can still stop the search.
  buttonCancel_->setFocus();
  searching_ = true;
  try {
    // An exception from the filter or the search is logged and the code goes on below, so the
    // dialog is hidden and the main window is told just as after a normal end.
    const TFindFilter filter(criteria);
    if (drive_) TFindSearch(filter, *this).Run(*drive_, folders);
  } catch (const std::exception& e) {
    DebugException("TFindDialog.StartFinding", e);
  }
  // Cleared before hide(), since hiding can deactivate the dialog and EnableMainWindow does
  // nothing while this is set.
  searching_ = false;
  hide();
  if (MainWindow)
    MainWindow->ShowSearchResults();
  else if (MainForm)
    MainForm->SetEnabled(true);
  // The other controls stay disabled until ShowForDrive enables them for the next search.
  buttonSearchOptions_->setEnabled(true);
  DebugOutput("TFindDialog.StartFinding: ...done (finding files)", 1);
  DebugOutput("TFindDialog.StartFinding: ---------------------------------------------------------------------", 1);
  DebugOutput("", 1);
}

void TFindDialog::ShowScanning(const std::u16string& path) { labelScanning_->setText(ToQString(path)); }

// The list keeps the newest nine names while the label counts them all: after 12 hits it shows
// hits 4 to 12 and the label says 12. takeItem hands the item over to the caller, so it has to be
// deleted here.
void TFindDialog::AddHit(const std::u16string& name) {
  listBoxFound_->addItem(ToQString(name));
  ++hits_;
  while (listBoxFound_->count() > kMaxShownHits) delete listBoxFound_->takeItem(0);
  labelHits_->setText(QString::number(hits_));
}

// Lets the window react during a search: a Cancel click handled here sets cancel_, which the
// search reads through Cancelled.
void TFindDialog::ProcessMessages() { ProcessMainFormMessages(); }
