/*
 * Owns five picture lists and fills three of them on request, picture by picture through
 * AssignBrandingPicture. The count of a list decides whether it is filled, so several windows can
 * ask for the same pictures.
 */
#include "ui/datamodule.h"

#include <initializer_list>

#include "ui/brandingpicture.h"

namespace {

void LoadOnce(TImageList* list, std::initializer_list<const char*> pictures) {
  // The pictures are appended, so a second run would double them.
  if (list->Count() > 0) return;
  for (const char* picture : pictures) AssignBrandingPicture(picture, list);
}

}  // namespace

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent),
      ImageListMenu(new TImageList(this)),
      ImageListSheets(new TImageList(this)),
      ImageListDrives(new TImageList(this)),
      ImageListButtons(new TImageList(this)),
      ImageListButtonsOff(new TImageList(this)) {
  setObjectName(QStringLiteral("DataModule1"));
}

void TDataModule1::LoadSheetAndDriveImages() {
  // The opt pictures take the indexes 0 to 3 and the sysinfo pictures 4 to 7; a name put in
  // between would shift those after it.
  LoadOnce(ImageListSheets, {"optdisplay.bmp", "optdrvaccess.bmp", "optfiles.bmp", "optscan.bmp",
                             "sysinfohardware.bmp", "sysinfosoftware.bmp", "sysinfodrives.bmp", "sysinfoenv.bmp"});
  // Three groups of four in the same order of drive kinds: present at 0, lost at 4, bad at 8. A
  // lost fixed drive is therefore 4 + 1 = 5.
  LoadOnce(ImageListDrives, {"drvremovable.bmp", "drvfixed.bmp", "drvcdrom.bmp", "drvnetwork.bmp",
                             "drvlostremovable.bmp", "drvlostfixed.bmp", "drvlostcdrom.bmp", "drvlostnetwork.bmp",
                             "drvbadremovable.bmp", "drvbadfixed.bmp", "drvbadcdrom.bmp", "drvbadnetwork.bmp"});
}

void TDataModule1::LoadMenuImages() {
  // The order of the names sets the indexes, so a new picture belongs at the end.
  LoadOnce(ImageListMenu,
           {"meditinvertsel.bmp",    "meditselectall.bmp",   "mhelplaunchwizard.bmp", "mhelptopics.bmp",
            "mhelpwebsite.bmp",      "minfodrive.bmp",       "minfosystem.bmp",       "mobjexit.bmp",
            "mobjfindfiles.bmp",     "mobjopendrive.bmp",    "mobjoptions.bmp",       "mobjprintfilelist.bmp",
            "mobjproperties.bmp",    "mobjrename.bmp",       "mobjsaveandview.bmp",   "mobjsavefilelist.bmp",
            "mobjsaveto.bmp",        "mobjviewasfile.bmp",   "mobjviewashex.bmp",     "mobjviewastext.bmp",
            "mtoolsfindlostdata.bmp", "mviewarrangeitems.bmp", "mviewdetails.bmp",     "mviewlargeicons.bmp",
            "mviewlist.bmp",         "mviewsmallicons.bmp",  "mopenimagefile.bmp",    "msavetoimagefile.bmp",
            "mrescanlocaldrives.bmp", "mquickscan.bmp",       "mfullscan.bmp"});
}
