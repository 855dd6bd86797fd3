/*
 * Wraps QStyledItemDelegate, which still does the drawing and editing. createEditor runs the
 * started hook before the editor exists, and the delegate's own closeEditor signal runs the ended
 * hook; either hook may be empty.
 */
#include "ui/treeitemdelegate.h"

TTreeItemDelegate::TTreeItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  connect(this, &QAbstractItemDelegate::closeEditor, this, [this] {
    if (ended_) ended_();
  });
}

void TTreeItemDelegate::SetEditHooks(std::function<void()> started, std::function<void()> ended) {
  started_ = std::move(started);
  ended_ = std::move(ended);
}

void TTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (index.column() == 0) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem plain(option);
  // Cleared on a copy, as option is const; the base class then draws the cell unselected.
  plain.state &= ~QStyle::State_Selected;
  QStyledItemDelegate::paint(painter, plain, index);
}

QWidget* TTreeItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  if (started_) started_();
  return QStyledItemDelegate::createEditor(parent, option, index);
}
