/*
 * Feeds a table view from a vector of rows. Outside a fill, each change is announced to the view
 * as it happens; between BeginFill and EndFill a single model reset stays open, and Clear and
 * AddRow change the vector silently. filling_ selects between the two ways.
 */
#include "postvane/gui/messagelistmodel.h"

#include "postvane/gui/qtext.h"

MessageListModel::MessageListModel(QObject* parent)
    : QAbstractTableModel(parent), headers_{"Subject", "From", "E-Mail", "To", "Date"} {}

void MessageListModel::Clear() {
  if (filling_) {
    rows_.clear();
    return;
  }
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void MessageListModel::BeginFill() {
  // Fills do not nest: a second BeginFill is ignored, and the first EndFill closes the reset.
  if (filling_) return;
  beginResetModel();
  filling_ = true;
}

void MessageListModel::EndFill() {
  if (!filling_) return;
  filling_ = false;
  endResetModel();
}

void MessageListModel::AddRow(const MessageRow& row) {
  if (filling_) {
    rows_.push_back(row);
    return;
  }
  // Qt wants the insertion announced before the data changes: with 3 rows stored, row 3 is
  // announced and then appended.
  const int at = static_cast<int>(rows_.size());
  beginInsertRows({}, at, at);
  rows_.push_back(row);
  endInsertRows();
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  // Cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const MessageRow& row = rows_[static_cast<size_t>(index.row())];
  switch (index.column()) {
    case 0:
      return MailQString(row.subject, 1);
    case 1:
      return MailQString(row.from, 1);
    case 2:
      return MailQString(row.email, 1);
    case 3:
      return MailQString(row.to, 1);
    case 4:
      return MailQString(row.date, 1);
  }
  return {};
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
  return headers_[section];
}

void MessageListModel::SetHeaders(const QStringList& headers) {
  headers_ = headers;
  emit headerDataChanged(Qt::Horizontal, 0, 4);
}
