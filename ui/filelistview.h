// The file list's view: a flat list of rows with column headers. Unlike a
// tree view it lays out only the rows it shows, so a folder of a million
// found items opens at once.
#pragma once

#include <QTableView>

class TFileListView : public QTableView {
  Q_OBJECT

 public:
  explicit TFileListView(QWidget* parent = nullptr);

  // Every row is this many pixels high.
  void SetRowHeight(int height);
  int RowHeight() const;
};
