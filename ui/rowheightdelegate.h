// Draws a tree's rows as usual but with a row height of its own (the file
// list's rows follow the size of the icons it shows).
#pragma once

#include <QStyledItemDelegate>

class TRowHeightDelegate : public QStyledItemDelegate {
 public:
  explicit TRowHeightDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // 0 keeps the style's height.
  void SetRowHeight(int height) { height_ = height; }
  int RowHeight() const { return height_; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (height_ > 0) size.setHeight(height_);
    return size;
  }

 private:
  int height_ = 0;
};
