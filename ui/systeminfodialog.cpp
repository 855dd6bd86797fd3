/*
 * Builds a fixed four-tab dialog once and refills its lists whenever it is shown. ShowSystemInfo
 * runs the dialog, whose show event calls FillSystemInfo; that obtains one set of sources through
 * sources_ and hands it to Fill, which appends one row per fact. Views and models share one index,
 * so tab, list, headers and tab picture must stay in the same order. Window and tab captions are
 * set in English, while column headers and row labels are translated during filling.
 */
#include "ui/systeminfodialog.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <exception>

#include "core/debugbox.h"
#include "core/translate.h"
#include "ui/datamodule.h"
#include "ui/forms.h"
#include "ui/qstringconv.h"

namespace {

constexpr int kWidth = 474;
constexpr int kHeight = 269;
// The tab pictures of ImageListSheets start after the options dialog's four.
constexpr int kFirstSheetImage = 4;

QString English(const char* text) { return QString::fromUtf8(text); }

QString Tr(const char* english) { return ToQString(Translate(english)); }

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Only a missing value reads as unknown; a value that is present but empty stays an empty cell.
QString ValueOrUnknown(const std::optional<std::string>& value) {
  return value ? Text(*value) : Tr(TranslateLater("unknown"));
}

TSystemSources RunningSources() {
  TSystemSources s = TSystemSources::Running();
  // Without a primary screen the three screen fields stay as Running() left them.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->size();
    s.screenWidth = size.width();
    s.screenHeight = size.height();
    s.screenDepth = screen->depth();
  }
  return s;
}

// The model takes ownership of the items. The icon goes on the first cell, so a row given an icon
// needs at least one cell.
void AddRow(QStandardItemModel* model, std::initializer_list<QString> cells, const QIcon& icon = QIcon()) {
  QList<QStandardItem*> row;
  for (const QString& cell : cells) {
    auto* item = new QStandardItem(cell);
    item->setEditable(false);
    row.append(item);
  }
  if (!icon.isNull()) row.front()->setIcon(icon);
  model->appendRow(row);
}

}  // namespace

TDialogSystemInfo::TDialogSystemInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      sources_(RunningSources) {
  setObjectName(QStringLiteral("DialogSystemInfo"));
  setWindowTitle(English(TranslateLater("System information")));
  resize(kWidth, kHeight);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  // There is no layout, so all places are worked out from the fixed size: the pages are 462 by 221
  // and end at y 227, and the OK button starts at x 386, y 233.
  pages_->setGeometry(6, 6, kWidth - 12, kHeight - 48);
  const char* tabs[4] = {TranslateLater("Hardware"), TranslateLater("Software"), TranslateLater("Drives"),
                         TranslateLater("Environment")};
  for (int i = 0; i < 4; ++i) {
    views_[i] = new QTreeView(pages_);
    views_[i]->setObjectName(QStringLiteral("ListView%1").arg(i + 1));
    views_[i]->setRootIsDecorated(false);
    views_[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The dialog owns the models, and filling clears them instead of replacing them, so pointers
    // from List() stay good for the dialog's lifetime.
    models_[i] = new QStandardItemModel(this);
    views_[i]->setModel(models_[i]);
    QIcon icon;
    // Hardware takes picture 4 and Environment picture 7; without the data module the tabs simply
    // have no icon.
    if (DataModule1) icon = DataModule1->ImageListSheets->Icon(kFirstSheetImage + i);
    pages_->addTab(views_[i], icon, English(tabs[i]));
  }
  auto* ok = new QPushButton(English(TranslateLater("OK")), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setGeometry(kWidth - 88, kHeight - 36, 80, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool TDialogSystemInfo::ShowSystemInfo() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // OK is the one button connected to accept, so the title bar's close button and Escape give
  // false.
  return exec() == QDialog::Accepted;
}

void TDialogSystemInfo::showEvent(QShowEvent* event) {
  // Filled before the base class handles the event, so the lists are ready when the dialog
  // appears.
  FillSystemInfo();
  QDialog::showEvent(event);
}

void TDialogSystemInfo::FillSystemInfo() {
  const QStringList headers[4] = {{Tr(TranslateLater("Parameter")), Tr(TranslateLater("Value"))},
                                  {Tr(TranslateLater("Parameter")), Tr(TranslateLater("Value"))},
                                  {Tr(TranslateLater("Name")), Tr(TranslateLater("File system")),
                                   Tr(TranslateLater("Total size"))},
                                  {Tr(TranslateLater("Variable")), Tr(TranslateLater("Value"))}};
  for (int i = 0; i < 4; ++i) {
    // clear() drops the header labels together with the rows, so the labels must be set after it.
    // Both happen outside the try block: if reading the facts fails, the lists still have their
    // headers and whatever rows were added before the failure.
    models_[i]->clear();
    models_[i]->setHorizontalHeaderLabels(headers[i]);
  }
  try {
    Fill(sources_());
  } catch (const std::exception& e) {
    DebugOutput(std::string("TDialogSystemInfo.FillSystemInfo: ") + e.what(), 2);
  }
  // Every column but the last, which takes the rest, is as wide as its
  // caption and cells.
  for (QTreeView* view : views_)
    for (int c = 0; c + 1 < view->model()->columnCount(); ++c) view->resizeColumnToContents(c);
}

void TDialogSystemInfo::Fill(const TSystemSources& sources) {
  for (const TFactRow& row : HardwareFacts(sources)) AddRow(models_[0], {Tr(row.label), ValueOrUnknown(row.value)});
  for (const TFactRow& row : SoftwareFacts(sources)) AddRow(models_[1], {Tr(row.label), ValueOrUnknown(row.value)});
  for (const TVolumeFact& v : VolumeFacts(sources)) {
    // The mount point comes first, then the label if there is one: /data labelled Backup reads
    // "/data Backup".
    QString name = Text(v.mountPoint);
    if (!v.label.empty()) name += QStringLiteral(" ") + Text(v.label);
    QIcon icon;
    if (DataModule1) icon = DataModule1->ImageListDrives->Icon(v.kind);
    // Only fixed volumes are measured; one that cannot be is unknown.
    QString size;
    if (v.totalBytes)
      size = Text(VolumeSizeText(*v.totalBytes));
    else if (v.kind == vkFixed)
      size = Tr(TranslateLater("unknown"));
    // For a volume that is not fixed and has no total, the size cell is left empty.
    AddRow(models_[2], {name, Text(v.fileSystem), size}, icon);
  }
  for (const auto& [name, value] : EnvironmentFacts(sources)) AddRow(models_[3], {Text(name), Text(value)});
}
