/*
 * Shows one folder as an indented path with its subfolders below, each line carrying its full path
 * as item data. SetDirectory checks and normalises a path, rebuilds the list and then emits
 * DirectoryChanged; a double click takes the same way. HighlightedDirectory reads the selection,
 * so a single click is enough to choose a folder without entering it.
 */
#include "postvane/gui/directorylistbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStyle>
#include <algorithm>
#include <vector>

namespace {

// The subfolders of folder, hidden ones included; symbolic links are left
// out. Sorted by name without regard to case.
std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems do not report the entry type, so the entry is looked up instead.
    // AT_SYMLINK_NOFOLLOW keeps links to folders out here too.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) names.push_back(name);
  }
  // This closes fd as well, which the stream took over in fdopendir; only when fdopendir fails is
  // fd closed by hand.
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

TDirectoryListBoxEx::TDirectoryListBoxEx(QWidget* parent) : QListWidget(parent) {
  // The path is copied out of the item before the call, because SetDirectory rebuilds the list and
  // so deletes that item.
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { SetDirectory(item->data(Qt::UserRole).toString().toStdString()); });
}

bool TDirectoryListBoxEx::SetDirectory(const std::string& folder) {
  if (!folder.empty()) {
    struct stat st;
    if (folder[0] != '/' || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  // Trailing slashes go, but the root keeps its one: "/var/mail//" becomes "/var/mail" and "/"
  // stays "/".
  std::string normal = folder;
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  directory_ = normal;
  BuildList();
  emit DirectoryChanged();
  return true;
}

std::string TDirectoryListBoxEx::HighlightedDirectory() const {
  const QListWidgetItem* item = currentItem();
  if (!item || !item->isSelected()) return directory_;
  return item->data(Qt::UserRole).toString().toStdString();
}

void TDirectoryListBoxEx::BuildList() {
  setUpdatesEnabled(false);
  clear();
  if (!directory_.empty()) {
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The path down to the current folder, one line per component.
    std::vector<std::string> chain{"/"};
    // For "/var/mail" the first slash after pos 1 is at 4, which gives "/var"; from pos 5 there is
    // none, which gives "/var/mail". With "/" the loop does not run.
    size_t pos = 1;
    while (pos < directory_.size()) {
      const size_t slash = directory_.find('/', pos);
      const size_t end = slash == std::string::npos ? directory_.size() : slash;
      chain.push_back(directory_.substr(0, end));
      pos = end + 1;
    }
    int depth = 0;
    for (const std::string& path : chain) {
      const std::string name = path == "/" ? "/" : path.substr(path.rfind('/') + 1);
      auto* item = new QListWidgetItem(open, QString(depth * 2, ' ') + QString::fromStdString(name), this);
      item->setData(Qt::UserRole, QString::fromStdString(path));
      ++depth;
    }
    // Must come before the subfolders are added, while the last row is still the current folder.
    // That folder is then the highlighted one until the user picks another.
    setCurrentRow(count() - 1);
    for (const std::string& name : Subfolders(directory_)) {
      auto* item = new QListWidgetItem(closed, QString(depth * 2, ' ') + QString::fromStdString(name), this);
      item->setData(Qt::UserRole, QString::fromStdString(Join(directory_, name)));
    }
  }
  setUpdatesEnabled(true);
}
