#include "ui/datamodule.h"

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent),
      ImageListMenu(new TImageList(this)),
      ImageListSheets(new TImageList(this)),
      ImageListDrives(new TImageList(this)),
      ImageListButtons(new TImageList(this)),
      ImageListButtonsOff(new TImageList(this)) {}
