// The drive box of the client chooser and the folder dialog: one line per
// mounted volume of the kinds it shows, standing in for the drive letters.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "postvane/volumes.h"

class TDirectoryListBoxEx;

class TDriveComboBoxEx : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBoxEx(QWidget* parent = nullptr);

  // Which kinds of volume are listed; all true by default. Setting one
  // rebuilds the list.
  bool ShowDriveTypeFloppy = true;  // removable drives
  bool ShowDriveTypeFixed = true;
  bool ShowDriveTypeNetwork = true;
  bool ShowDriveTypeCDROM = true;
  bool ShowDriveTypeRAM = true;

  // The folder list that follows the chosen volume (not owned).
  void SetDirList(TDirectoryListBoxEx* list) { dirList_ = list; }

  // Empties the list and adds the volumes of the shown kinds from volumes
  // (the mounted ones when nullptr), each carrying its mount point.
  void BuildList(const std::vector<Volume>* volumes = nullptr);

  // Selects the line of the volume that holds path; false when none does.
  bool SelectDriveOf(const std::string& path);

  // The mount point of the selected line; empty without one.
  std::string Drive() const;

  // The text of a line for v: the mount point and " [label]", for a network
  // volume the share, for a removable one the mount point alone.
  static QString ItemText(const Volume& v);

 private:
  bool Shows(VolumeKind kind) const;

  TDirectoryListBoxEx* dirList_ = nullptr;
};
