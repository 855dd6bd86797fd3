// The desktop's file type names and icons for the core (IShellTypes): type
// descriptions from the shared MIME database, icons from the icon theme
// with the style's standard file and folder icons where the theme has none.
// The icon list grows as new types are asked for; index 0 is the plain file
// icon and index 1 the folder icon.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMimeDatabase>

#include "core/shelltypes.h"

class QtShellTypes : public IShellTypes {
 public:
  QtShellTypes();

  std::u16string TypeName(const std::u16string& fileName, uint32_t attributes) override;
  int IconIndex(const std::u16string& fileName, uint32_t attributes, bool small) override;
  std::vector<std::pair<std::string, std::string>> RegisteredExtensions() override;

  // The icon list (the system image list): large and small icons are the
  // same scalable icons. An index outside the list gives the plain file icon.
  QIcon Icon(int index) const;
  int IconCount() const { return static_cast<int>(icons_.size()); }

 private:
  QMimeType TypeOf(const std::u16string& fileName, uint32_t attributes) const;

  QMimeDatabase db_;
  QList<QIcon> icons_;
  QHash<QString, int> indexByIconName_;
};
