/*
 * Sets up a table view that looks like a plain list and keeps its row height in the hidden
 * vertical header.
 */
#include "ui/filelistview.h"

#include <QHeaderView>

TFileListView::TFileListView(QWidget* parent) : QTableView(parent) {
  verticalHeader()->hide();
  // Fixed rows take the default section size; the minimum of 1 lets SetRowHeight go below the
  // style's limit.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

void TFileListView::SetRowHeight(int height) { verticalHeader()->setDefaultSectionSize(height); }

int TFileListView::RowHeight() const { return verticalHeader()->defaultSectionSize(); }
