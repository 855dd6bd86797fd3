#include "ui/debugboxwindow.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>

// The window's lines, oldest first. A deque keeps appending at the end and
// dropping at the front cheap once the list is full.
class TDebugLinesModel : public QAbstractListModel {
 public:
  TDebugLinesModel(int maxLines, QObject* parent) : QAbstractListModel(parent), maxLines_(std::max(1, maxLines)) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    return lines_[static_cast<size_t>(index.row())];
  }

  // Appends a line, dropping the oldest one when the list is full.
  void Append(QString line) {
    if (static_cast<int>(lines_.size()) >= maxLines_) {
      beginRemoveRows(QModelIndex(), 0, 0);
      lines_.pop_front();
      endRemoveRows();
    }
    int row = static_cast<int>(lines_.size());
    beginInsertRows(QModelIndex(), row, row);
    lines_.push_back(std::move(line));
    endInsertRows();
  }

 private:
  std::deque<QString> lines_;
  int maxLines_;
};

TDebugBoxWindow::TDebugBoxWindow(int maxLines)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      model_(new TDebugLinesModel(maxLines, this)),
      list_(new QListView(this)),
      selectTimer_(new QTimer(this)) {
  selectTimer_->setSingleShot(true);
  selectTimer_->setInterval(0);
  connect(selectTimer_, &QTimer::timeout, this, &TDebugBoxWindow::SelectLastLine);
  // The log window never keeps the program running on its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  list_->setModel(model_);
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  QFont small = list_->font();
  small.setPointSize(7);
  list_->setFont(small);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  resize(250, 200);
}

TDebugBoxWindow::~TDebugBoxWindow() = default;

void TDebugBoxWindow::AddLine(const std::string& line) {
  model_->Append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  // Selecting makes a visible list lay out all its lines, so it is done once
  // for all the lines added before the next pass of the event loop.
  if (!selectTimer_->isActive()) selectTimer_->start();
}

void TDebugBoxWindow::SelectLastLine() {
  int rows = model_->rowCount();
  if (rows == 0) return;
  QModelIndex last = model_->index(rows - 1);
  list_->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
  if (list_->isVisible()) list_->scrollTo(last);
}

void TDebugBoxWindow::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void TDebugBoxWindow::SetSize(int width, int height) { resize(width, height); }

void TDebugBoxWindow::MoveToCorner(TPositions position) {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const QSize frame = frameGeometry().size();
  const int left = area.left();
  const int top = area.top();
  const int right = area.left() + area.width() - frame.width();
  const int bottom = area.top() + area.height() - frame.height();
  switch (position) {
    case poTopLeft: move(left, top); break;
    case poBottomLeft: move(left, bottom); break;
    case poTopRight: move(right, top); break;
    case poBottomRight: move(right, bottom); break;
  }
}

void TDebugBoxWindow::SetShown(bool shown) {
  setVisible(shown);
  if (shown) SelectLastLine();
}
