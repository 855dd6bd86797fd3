/*
 * Lists mounted volumes with the mount point as item data and sends a linked folder list to the
 * volume the user picks. SelectDriveOf works the other way, from a path to the line of its volume,
 * without touching the folder list.
 */
#include "postvane/gui/drivecombobox.h"

#include <QStyle>

#include "postvane/gui/directorylistbox.h"

TDriveComboBoxEx::TDriveComboBoxEx(QWidget* parent) : QComboBox(parent) {
  // If the list refuses the mount point, for instance because it has gone, the list keeps its
  // previous folder.
  connect(this, &QComboBox::activated, this, [this](int) {
    if (dirList_ && !Drive().empty()) dirList_->SetDirectory(Drive());
  });
}

bool TDriveComboBoxEx::Shows(VolumeKind kind) const {
  switch (kind) {
    case VolumeKind::Removable:
      return ShowDriveTypeFloppy;
    case VolumeKind::Fixed:
      return ShowDriveTypeFixed;
    case VolumeKind::Network:
      return ShowDriveTypeNetwork;
    case VolumeKind::CdRom:
      return ShowDriveTypeCDROM;
    case VolumeKind::Ram:
      return ShowDriveTypeRAM;
    case VolumeKind::Other:
      return false;
  }
  return false;
}

QString TDriveComboBoxEx::ItemText(const Volume& v) {
  const QString mount = QString::fromStdString(v.mountPoint);
  switch (v.kind) {
    case VolumeKind::Removable:
      return mount;
    case VolumeKind::Network:
      return mount + ": " + QString::fromStdString(v.source);
    default:
      return mount + " [" + QString::fromStdString(v.label) + "]";
  }
}

void TDriveComboBoxEx::BuildList(const std::vector<Volume>* volumes) {
  std::vector<Volume> mounted;
  if (!volumes) {
    mounted = MountedVolumes();
    volumes = &mounted;
  }
  clear();
  for (const Volume& v : *volumes) {
    if (!Shows(v.kind)) continue;
    // Fixed and RAM volumes share the hard disk picture. VolumeKind::Other does not get this far,
    // as Shows rejects it.
    const QStyle::StandardPixmap picture = v.kind == VolumeKind::Network     ? QStyle::SP_DriveNetIcon
                                           : v.kind == VolumeKind::CdRom     ? QStyle::SP_DriveCDIcon
                                           : v.kind == VolumeKind::Removable ? QStyle::SP_DriveFDIcon
                                                                             : QStyle::SP_DriveHDIcon;
    addItem(style()->standardIcon(picture), ItemText(v), QString::fromStdString(v.mountPoint));
  }
}

bool TDriveComboBoxEx::SelectDriveOf(const std::string& path) {
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < count(); ++i) {
    const std::string m = itemData(i).toString().toStdString();
    // The character after the mount point must be a slash, so "/homes" is not inside "/home". The
    // index is in range because path starts with m and differs from it, so it is longer.
    const bool inside = path == m || (path.rfind(m, 0) == 0 && (m == "/" || path[m.size()] == '/'));
    // The longest mount point wins: for "/home/u" with "/" and "/home" mounted, "/home" is chosen.
    if (inside && (best < 0 || m.size() > bestLength)) {
      best = i;
      bestLength = m.size();
    }
  }
  if (best >= 0) setCurrentIndex(best);
  return best >= 0;
}

std::string TDriveComboBoxEx::Drive() const {
  return currentIndex() < 0 ? std::string() : currentData().toString().toStdString();
}
