#include "ui/brandingpicture.h"

#include "core/oemini.h"
#include "core/oemmain.h"
#include "ui/oempictures.h"

void AssignBrandingPicture(const char* picture, QObject* control) {
  if (!OEMIni || !control) return;
  // The pictures need a reader; the program registers its own, a window
  // made without it still gets its pictures.
  static TQtBitmapReader reader;
  if (!OEMBitmapReader) OEMBitmapReader = &reader;
  TQtControl target(control);
  OEMIni->AssignResource(picture, target);
}
