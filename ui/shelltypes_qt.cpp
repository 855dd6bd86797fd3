/*
 * Turns a file name and its attributes into a type description or an icon, without touching the
 * file. TypeOf picks the MIME type, TypeName takes its description, and IconIndex maps its icon
 * name to a position in icons_. That position is remembered in indexByIconName_, so the theme is
 * asked once per name. Icon turns a position back into a picture, and positions stay valid because
 * the list is only appended to.
 */
#include "ui/shelltypes_qt.h"

#include <QApplication>
#include <QSet>
#include <QStyle>

#include "core/fileattr.h"

namespace {

QString ToQString(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

std::u16string ToU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

QIcon StandardIcon(QStyle::StandardPixmap which) {
  QStyle* style = QApplication::style();
  return style ? style->standardIcon(which) : QIcon();
}

}  // namespace

QtShellTypes::QtShellTypes() {
  icons_.append(QIcon::fromTheme(QStringLiteral("text-x-generic"), StandardIcon(QStyle::SP_FileIcon)));
  icons_.append(QIcon::fromTheme(QStringLiteral("folder"), StandardIcon(QStyle::SP_DirIcon)));
  // A MIME type's default icon name is its own name with the slash turned into a dash, so
  // inode/directory finds the folder icon here without a theme lookup.
  indexByIconName_.insert(QStringLiteral("inode-directory"), 1);
}

QMimeType QtShellTypes::TypeOf(const std::u16string& fileName, uint32_t attributes) const {
  if (attributes & faDirectory) return db_.mimeTypeForName(QStringLiteral("inode/directory"));
  // By name only: the file need not exist, and a found file is never read here.
  return db_.mimeTypeForFile(ToQString(fileName), QMimeDatabase::MatchExtension);
}

std::u16string QtShellTypes::TypeName(const std::u16string& fileName, uint32_t attributes) {
  QMimeType type = TypeOf(fileName, attributes);
  return type.isValid() ? ToU16(type.comment()) : std::u16string();
}

int QtShellTypes::IconIndex(const std::u16string& fileName, uint32_t attributes, bool /*small*/) {
  QMimeType type = TypeOf(fileName, attributes);
  if (!type.isValid() || type.isDefault()) return 0;
  const QString name = type.iconName();
  auto it = indexByIconName_.constFind(name);
  if (it != indexByIconName_.constEnd()) return it.value();
  QIcon icon = QIcon::fromTheme(name, QIcon::fromTheme(type.genericIconName()));
  // Stays 0 when the theme has neither the specific nor the generic icon. That 0 is remembered
  // too, so the failed lookup is not repeated.
  int index = 0;
  if (!icon.isNull()) {
    index = static_cast<int>(icons_.size());
    icons_.append(icon);
  }
  indexByIconName_.insert(name, index);
  return index;
}

std::vector<std::pair<std::string, std::string>> QtShellTypes::RegisteredExtensions() {
  std::vector<std::pair<std::string, std::string>> out;
  QSet<QString> seen;
  for (const QMimeType& type : db_.allMimeTypes()) {
    const QString description = type.comment();
    if (description.isEmpty()) continue;
    for (const QString& suffix : type.suffixes()) {
      const QString ext = QLatin1Char('.') + suffix.toLower();
      // The first described type that lists a suffix wins; later types with the same suffix are
      // skipped.
      if (seen.contains(ext)) continue;
      seen.insert(ext);
      out.emplace_back(ext.toStdString(), description.toStdString());
    }
  }
  return out;
}

QIcon QtShellTypes::Icon(int index) const {
  return index >= 0 && index < icons_.size() ? icons_[index] : icons_[0];
}
