/*
 * Shows the values of an item in one row each and brings the edited texts back into Values on OK.
 * All rows are created once; Prepare fills them and hides those that do not apply, and accept
 * skips hidden number edits, so their values pass through unchanged. The numbers are parsed into a
 * copy, so a bad one leaves Values as it was.
 */
#include "ui/itempropertiesdialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/numbertext.h"
#include "core/translate.h"
#include "ui/captionededits.h"
#include "ui/dialogbuttons.h"
#include "ui/qstringconv.h"

namespace {

// The edits' width when their texts are short.
constexpr int kEditWidth = 170;

QString English(const char* text) { return QString::fromUtf8(text); }

QString Number(int64_t n) { return QString::number(static_cast<qlonglong>(n)); }

}  // namespace

TItemPropertiesDialog::TItemPropertiesDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ItemPropertiesDialog"));
  setWindowTitle(English(TranslateLater("Item properties")));
  // The dialog takes the size its captions and values need.
  auto* layout = new QVBoxLayout(this);
  // The fixed size follows the layout's size hint, so the dialog also adapts when Prepare hides
  // rows or widens edits.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  grid_ = new QGridLayout;
  layout->addLayout(grid_);
  editName_ = AddRow("EditName", TranslateLater("Name:"), nullptr);
  editSize_ = AddRow("EditSize", TranslateLater("Size:"), nullptr);
  editCluster_ = AddRow("EditCluster", TranslateLater("Cluster:"),
                        TranslateLater("A zero value (0) means, this entry is ignored"));
  editMFTindex_ = AddRow("EditMFTindex", TranslateLater("MFT entry:"),
                         TranslateLater("If MFT entry sector is non-zero, this entry is ignored"));
  editMFTsector_ = AddRow("EditMFTsector", TranslateLater("MFT entry sector:"),
                          TranslateLater("If Cluster is non-zero, this entry is ignored"));
  editRawSec_ = AddRow("EditRawSec", TranslateLater("Raw sector:"),
                       TranslateLater("If Cluster is non-zero, this entry is ignored"));

  TDialogButtons buttons = MakeOkCancelRow(this, u"OK", u"Cancel");
  buttons.ok->setObjectName(QStringLiteral("ButtonOK"));
  buttons.cancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(buttons.ok, &QPushButton::clicked, this, &TItemPropertiesDialog::accept);
  layout->addLayout(buttons.row);
}

// Adds one captioned edit to the grid and gives it an object name that does not depend on the
// caption. A null hint means no tool tip.
QLineEdit* TItemPropertiesDialog::AddRow(const char* name, const char* caption, const char* hint) {
  QLineEdit* edit = AddCaptionedEdit(grid_, this, English(caption));
  edit->setObjectName(English(name));
  edit->setMinimumWidth(kEditWidth);
  if (hint) edit->setToolTip(English(hint));
  return edit;
}

// The caption label is not stored but found through its buddy link to the edit. A label without
// that link would stay visible beside a hidden edit.
void TItemPropertiesDialog::ShowRow(QLineEdit* edit, bool shown) {
  edit->setVisible(shown);
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy() == edit) label->setVisible(shown);
}

// Fills hidden edits too, so no edit keeps a text from an earlier item. The widening comes last
// because it depends on the texts just set.
void TItemPropertiesDialog::Prepare(bool showCluster, bool showMFT, bool showRawSector) {
  editName_->setText(ToQString(Values.Name));
  editSize_->setText(Number(Values.Size));
  editCluster_->setText(Number(Values.Cluster));
  editMFTindex_->setText(Number(Values.MFTIndex));
  editMFTsector_->setText(Number(Values.MFTSector));
  editRawSec_->setText(Number(Values.RawSector));
  ShowRow(editCluster_, showCluster);
  ShowRow(editMFTindex_, showMFT);
  ShowRow(editMFTsector_, showMFT);
  ShowRow(editRawSec_, showRawSector);
  for (QLineEdit* edit : {editName_, editSize_, editCluster_, editMFTindex_, editMFTsector_, editRawSec_})
    WidenToText(edit, kEditWidth);
}

bool TItemPropertiesDialog::EditProperties(bool showCluster, bool showMFT, bool showRawSector) {
  Prepare(showCluster, showMFT, showRawSector);
  editName_->setFocus();
  return exec() == QDialog::Accepted;
}

void TItemPropertiesDialog::accept() {
  // Ties an edit to its largest allowed number and to the member that receives the result. The
  // pointers lead into the local copy v, not into Values.
  struct Field {
    QLineEdit* edit;
    int64_t max;
    int64_t* value;
  };
  TItemProperties v = Values;
  const Field fields[] = {{editSize_, TItemProperties::kNumberMax, &v.Size},
                          {editCluster_, v.ClusterMax, &v.Cluster},
                          {editMFTindex_, TItemProperties::kMFTIndexMax, &v.MFTIndex},
                          {editMFTsector_, TItemProperties::kNumberMax, &v.MFTSector},
                          {editRawSec_, TItemProperties::kNumberMax, &v.RawSector}};
  for (const Field& f : fields) {
    // isHidden reports the state that ShowRow gave the edit itself, while isVisible would also
    // depend on the dialog being on screen.
    if (f.edit->isHidden()) continue;
    const std::optional<int64_t> n = ParseWholeNumber(FromQString(f.edit->text()));
    // An empty optional means the text did not parse. With the default ClusterMax, 4294967295 is
    // the last cluster taken and 4294967296 keeps the dialog open.
    if (!n || *n < 0 || *n > f.max) {
      f.edit->setFocus();
      f.edit->selectAll();
      return;
    }
    *f.value = *n;
  }
  // The name is taken as typed, without a check, even when it is empty.
  v.Name = FromQString(editName_->text());
  Values = v;
  QDialog::accept();
}
