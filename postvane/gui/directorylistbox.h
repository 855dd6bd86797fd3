// The folder list of the client chooser and the folder dialog: the path down
// to the current folder, then the current folder's subfolders, hidden ones
// included, sorted by name without regard to case. A double click on a line
// makes that folder the current one.
#pragma once

#include <QListWidget>
#include <string>

class TDirectoryListBoxEx : public QListWidget {
  Q_OBJECT

 public:
  explicit TDirectoryListBoxEx(QWidget* parent = nullptr);

  // Makes folder the current folder and rebuilds the list. An empty folder
  // empties the list. Returns false (keeping the previous folder) when folder
  // is no folder that can be listed.
  bool SetDirectory(const std::string& folder);
  // The current folder; empty when none is set.
  const std::string& Directory() const { return directory_; }
  // The folder of the highlighted line (a line of the path or a subfolder);
  // the current folder when no line is highlighted.
  std::string HighlightedDirectory() const;

  // Rebuilds the list for the current folder.
  void BuildList();

 signals:
  void DirectoryChanged();

 private:
  std::string directory_;
};
