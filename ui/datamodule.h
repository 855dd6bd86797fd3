// The picture lists that several windows share: menu pictures, the tabs of
// the options and system-information dialogs, the drive dialog's drives and
// the button glyphs.
#pragma once

#include <QObject>

#include "ui/imagelist.h"

class TDataModule1 : public QObject {
  Q_OBJECT

 public:
  explicit TDataModule1(QObject* parent = nullptr);

  // Appends the eight tab pictures to ImageListSheets and the twelve drive
  // pictures to ImageListDrives, each list only while it is empty.
  void LoadSheetAndDriveImages();
  // Appends the 31 menu pictures to ImageListMenu while it is empty; a
  // picture's index is its position in the list of names.
  void LoadMenuImages();

  TImageList* ImageListMenu;
  TImageList* ImageListSheets;
  TImageList* ImageListDrives;
  TImageList* ImageListButtons;
  TImageList* ImageListButtonsOff;
};
