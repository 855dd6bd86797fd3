// How the folder tree and the file list draw and edit their cells: only the
// name cell shows the selection, and the window hears when an in-place edit
// starts and when it ends (committed or cancelled).
#pragma once

#include <QStyledItemDelegate>
#include <functional>

class TTreeItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TTreeItemDelegate(QObject* parent = nullptr);

  // Called when an editor opens, and when it closes.
  void SetEditHooks(std::function<void()> started, std::function<void()> ended);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::function<void()> started_;
  std::function<void()> ended_;
};
