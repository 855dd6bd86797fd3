/*
 * Chooses between the program's own picture and a system icon, calling systemIcon only for known
 * indexes.
 */
#include "core/iconmap.h"

int MapBuiltInIcon(int index, bool useSystemIcons, const std::function<int(bool folder)>& systemIcon) {
  if (!useSystemIcons) return index;
  if (index == biFile || index == biDeletedFile) return systemIcon(false);
  if (index >= biFoundFile && index <= biRecycleBin) return systemIcon(true);
  return 0;
}
