// The rows of the main window's message list, as the readers fill them.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "postvane/mailxtractor.h"

class MessageListModel : public QAbstractTableModel, public MessageList {
  Q_OBJECT

 public:
  explicit MessageListModel(QObject* parent = nullptr);

  void Clear() override;
  void AddRow(const MessageRow& row) override;

  // Between BeginFill and EndFill rows are gathered without telling the
  // view row by row; EndFill shows them all at once (a store can hold
  // hundreds of thousands of messages).
  void BeginFill();
  void EndFill();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The captions of the five columns.
  void SetHeaders(const QStringList& headers);

  const MessageRow& Row(int i) const { return rows_.at(static_cast<size_t>(i)); }

 private:
  std::vector<MessageRow> rows_;
  QStringList headers_;
  bool filling_ = false;
};
