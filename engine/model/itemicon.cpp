/*
 * Picks the type name and icon index for an item; the type name is fetched whichever icon set is
 * in use, and is left empty for a null item.
 */
#include "engine/model/itemicon.h"

#include "core/fileattr.h"
#include "core/iconmap.h"
#include "core/mainsurface.h"
#include "core/shelltypes.h"
#include "engine/model/customitem.h"
#include "engine/model/modeloptions.h"

int GetItemIconIndex(const TCustomItem* item, std::u16string& typeName) {
  typeName.clear();
  if (!item) return 0;
  const bool folder = item->AsDirectory() != nullptr;
  const uint32_t attributes = folder ? faDirectory : faNormal;
  const std::u16string name = item->GetName();
  GetFileTypeName(name, attributes, typeName);
  if (GetModelOptions().UseSystemIcons) {
    // Without a main window small icons are used; only ViewStyle 1 asks for large ones.
    const bool small = !(MainForm && MainForm->ViewStyle == 1);
    return ShellTypes ? ShellTypes->IconIndex(name, attributes, small) : 0;
  }
  const bool deleted = (item->Flags & ifDeleted) != 0;
  if (folder) return deleted ? biDeletedFolder : biFolder;
  return deleted ? biDeletedFile : biFile;
}
