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

  TImageList* ImageListMenu;
  TImageList* ImageListSheets;
  TImageList* ImageListDrives;
  TImageList* ImageListButtons;
  TImageList* ImageListButtonsOff;
};
