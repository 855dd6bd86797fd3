#include "ui/itempropertiesdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "core/numbertext.h"
#include "core/translate.h"
#include "ui/qstringconv.h"

namespace {

constexpr int kWidth = 337;
constexpr int kHeight = 212;
constexpr int kRowHeight = 24;
constexpr int kEditLeft = 150;

QString English(const char* text) { return QString::fromUtf8(text); }

QString Number(int64_t n) { return QString::number(static_cast<qlonglong>(n)); }

}  // namespace

TItemPropertiesDialog::TItemPropertiesDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ItemPropertiesDialog"));
  setWindowTitle(English(TranslateLater("Item properties")));
  setFixedSize(kWidth, kHeight);
  editName_ = AddRow("EditName", TranslateLater("Name:"), nullptr, 0);
  editSize_ = AddRow("EditSize", TranslateLater("Size:"), nullptr, 1);
  editCluster_ = AddRow("EditCluster", TranslateLater("Cluster:"),
                        TranslateLater("A zero value (0) means, this entry is ignored"), 2);
  editMFTindex_ = AddRow("EditMFTindex", TranslateLater("MFT entry:"),
                         TranslateLater("If MFT entry sector is non-zero, this entry is ignored"), 3);
  editMFTsector_ = AddRow("EditMFTsector", TranslateLater("MFT entry sector:"),
                          TranslateLater("If Cluster is non-zero, this entry is ignored"), 4);
  editRawSec_ = AddRow("EditRawSec", TranslateLater("Raw sector:"),
                       TranslateLater("If Cluster is non-zero, this entry is ignored"), 5);

  auto* ok = new QPushButton(English(TranslateLater("OK")), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setGeometry(kWidth - 180, kHeight - 36, 80, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TItemPropertiesDialog::accept);
  auto* cancel = new QPushButton(English(TranslateLater("Cancel")), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  cancel->setGeometry(kWidth - 92, kHeight - 36, 80, 26);
  connect(cancel, &QPushButton::clicked, this, &TItemPropertiesDialog::reject);
}

QLineEdit* TItemPropertiesDialog::AddRow(const char* name, const char* caption, const char* hint, int row) {
  const int top = 8 + row * kRowHeight;
  auto* label = new QLabel(English(caption), this);
  label->setGeometry(8, top + 2, kEditLeft - 12, kRowHeight - 4);
  auto* edit = new QLineEdit(this);
  edit->setObjectName(English(name));
  edit->setGeometry(kEditLeft, top, kWidth - kEditLeft - 8, kRowHeight - 2);
  if (hint) edit->setToolTip(English(hint));
  label->setBuddy(edit);
  return edit;
}

void TItemPropertiesDialog::ShowRow(QLineEdit* edit, bool shown) {
  edit->setVisible(shown);
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy() == edit) label->setVisible(shown);
}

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
}

bool TItemPropertiesDialog::EditProperties(bool showCluster, bool showMFT, bool showRawSector) {
  Prepare(showCluster, showMFT, showRawSector);
  editName_->setFocus();
  return exec() == QDialog::Accepted;
}

void TItemPropertiesDialog::accept() {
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
    if (f.edit->isHidden()) continue;
    const std::optional<int64_t> n = ParseWholeNumber(FromQString(f.edit->text()));
    if (!n || *n < 0 || *n > f.max) {
      f.edit->setFocus();
      f.edit->selectAll();
      return;
    }
    *f.value = *n;
  }
  v.Name = FromQString(editName_->text());
  Values = v;
  QDialog::accept();
}
