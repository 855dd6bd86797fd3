// The item properties dialog: the name, size and on-disk position of a found
// item, editable. The caller sets Values, calls EditProperties with the
// fields to show and, after OK, reads the edited Values back.
#pragma once

#include <QDialog>

#include "ui/itemproperties.h"

class QGridLayout;
class QLabel;
class QLineEdit;

class TItemPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TItemPropertiesDialog(QWidget* parent = nullptr);

  // Puts the name and size into their edits, shows the cluster edit, the
  // two MFT edits and the raw-sector edit as the flags say (with their
  // labels and values), shows the dialog modally and, after OK, reads all
  // shown values back into Values. False after Cancel; Values stay then.
  bool EditProperties(bool showCluster, bool showMFT, bool showRawSector);
  // The same with the flags of Values.
  bool EditProperties() { return EditProperties(Values.ShowCluster, Values.ShowMFT, Values.ShowRawSector); }

  // The first step of EditProperties: fills the edits and sets which show.
  void Prepare(bool showCluster, bool showMFT, bool showRawSector);
  // OK: takes the values when every shown number edit holds a whole number
  // of its field's range; otherwise the first bad edit gets the focus with
  // its text selected and the dialog stays open.
  void accept() override;

  TItemProperties Values;

  QLineEdit* EditName() const { return editName_; }
  QLineEdit* EditSize() const { return editSize_; }
  QLineEdit* EditCluster() const { return editCluster_; }
  QLineEdit* EditMFTindex() const { return editMFTindex_; }
  QLineEdit* EditMFTsector() const { return editMFTsector_; }
  QLineEdit* EditRawSec() const { return editRawSec_; }

 private:
  QLineEdit* AddRow(const char* name, const char* caption, const char* hint);
  QGridLayout* grid_ = nullptr;
  void ShowRow(QLineEdit* edit, bool shown);

  QLineEdit* editName_;
  QLineEdit* editSize_;
  QLineEdit* editCluster_;
  QLineEdit* editMFTindex_;
  QLineEdit* editMFTsector_;
  QLineEdit* editRawSec_;
};
