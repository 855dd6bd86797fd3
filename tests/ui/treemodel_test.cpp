/*
 * Drives the tree model from both sides: nodes are added, filled, hidden and deleted through
 * ITreeNode, and the result is read back through Qt's item model calls, signals and a real view.
 * Changes made between BeginUpdate and EndUpdate, or in the scope of a TTreeUpdate, reach Qt
 * together at the end, while the node side sees them at once. The fixture starts its tests with
 * one text column. The last test works on the packed cell store alone, without a model.
 */
#include "ui/treemodel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTreeView>

#include "ui/treecells.h"

namespace {

// A model with one column and n top rows named "0", "1", ...
class TreeModelTest : public ::testing::Test {
 protected:
  void SetUp() override { model.AddColumn({u"Name", 100, TColumnKind::Text, true, true}); }
  // Adds n nodes under parent, or at the top when it is null, and names them a0, a1 and so on,
  // starting from a0 again on each call. The update ends when the function returns, so views hear
  // of the whole batch at that point.
  void AddRows(int n, ITreeNode* parent = nullptr) {
    TTreeUpdate update(model);
    for (int i = 0; i < n; ++i) model.AddNode(parent)->SetCell(0, std::u16string(1, u'a') + NumberOf(i));
  }
  static std::u16string NumberOf(int i) { return QString::number(i).toStdU16String(); }
  QString Shown(int row, const QModelIndex& parent = {}) const { return model.index(row, 0, parent).data().toString(); }

  TTreeModel model;
};

TEST_F(TreeModelTest, AnUpdateReachesTheViewsAsOneInsertion) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  AddRows(1000);
  ASSERT_EQ(inserted.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive, so 1000 rows
  // run from 0 to 999.
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 999);
  EXPECT_EQ(model.rowCount(), 1000);
  EXPECT_EQ(Shown(999), "a999");
  // Outside an update each node is told at once.
  model.AddNode(nullptr);
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(model.TopCount(), 1001);
}

TEST_F(TreeModelTest, ViewsSeeNothingOfAnUnfinishedUpdate) {
  model.BeginUpdate();
  ITreeNode* node = model.AddNode(nullptr);
  node->SetCell(0, u"pending");
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.IndexOf(node).isValid());
  // The engine still sees it.
  EXPECT_EQ(model.TopCount(), 1);
  EXPECT_EQ(model.Top(0)->Cell(0), u"pending");
  model.EndUpdate();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_TRUE(model.IndexOf(node).isValid());
}

TEST_F(TreeModelTest, CellsKeepTheirTexts) {
  model.AddColumn({u"Size", 60, TColumnKind::Number, false, true});
  ITreeNode* a = model.AddNode(nullptr);
  ITreeNode* b = model.AddNode(nullptr);
  const std::u16string wide = u"\u65e5\u672c\u8a9e.txt";
  const std::u16string latin = u"M\u00fcller \u00e9t\u00e9";
  // 70000 is more than 65535, so a length kept in 16 bits could not carry this text.
  const std::u16string longText(70000, u'x');
  a->SetCell(0, wide);
  // The model has just columns 0 and 1 here, yet a cell beyond them is stored, and the skipped
  // cell 2 reads as empty.
  a->SetCell(3, longText);
  b->SetCell(0, latin);
  a->SetCell(1, u"12");  // a again after b: its packed cells are unpacked
  EXPECT_EQ(a->Cell(0), wide);
  EXPECT_EQ(a->Cell(1), u"12");
  EXPECT_EQ(a->Cell(2), u"");
  EXPECT_EQ(a->Cell(3), longText);
  EXPECT_EQ(a->Cell(9), u"");
  EXPECT_EQ(b->Cell(0), latin);
  EXPECT_EQ(model.index(0, 1).data().toString(), "12");
  EXPECT_EQ(model.index(1, 0).data().toString().toStdU16String(), latin);
  EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
  // Column 500 is past what a node keeps: the write is dropped without an error, unlike the one to
  // column 3 above.
  a->SetCell(500, u"ignored");
  EXPECT_EQ(a->Cell(500), u"");
}

TEST_F(TreeModelTest, RewrittenCellsAreCompacted) {
  AddRows(20000);
  const size_t before = model.MemoryUsed();
  // Rewriting 20000 nodes 20 times replaces 400000 texts. If the room of replaced texts were not
  // reclaimed, memory would grow with each round.
  for (int round = 0; round < 20; ++round)
    for (int i = 0; i < model.TopCount(); ++i) model.Top(i)->SetCell(0, u"renamed item " + NumberOf(round));
  EXPECT_EQ(model.Top(123)->Cell(0), u"renamed item 19");
  // Twenty rounds of longer names stay within a few times the first fill.
  EXPECT_LT(model.MemoryUsed(), before * 4);
}

TEST_F(TreeModelTest, HiddenRowsAreLeftOut) {
  AddRows(10);
  QPersistentModelIndex seventh = model.index(7, 0);
  QPersistentModelIndex second = model.index(2, 0);
  QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
  {
    TTreeUpdate update(model);
    for (int i : {0, 2, 4}) model.Top(i)->SetHidden(true);
  }
  EXPECT_EQ(layouts.count(), 1);
  EXPECT_EQ(model.rowCount(), 7);
  // With a0, a2 and a4 hidden the rows run a1, a3, a5, a6 and so on, which puts a5 in row 2.
  EXPECT_EQ(Shown(0), "a1");
  EXPECT_EQ(Shown(2), "a5");
  // Persistent indexes have to follow their nodes through the layout change: a7 lost three rows
  // above it, so 7 - 3 = 4, while the index on the hidden a2 has no row left and turns invalid.
  EXPECT_EQ(seventh.row(), 4);
  EXPECT_EQ(seventh.data().toString(), "a7");
  EXPECT_FALSE(second.isValid());
  EXPECT_FALSE(model.IndexOf(model.Top(2)).isValid());
  EXPECT_TRUE(model.Top(2)->Hidden());
  // New rows after hidden ones, some hidden from the start.
  {
    TTreeUpdate update(model);
    ITreeNode* hidden = model.AddNode(nullptr);
    hidden->SetHidden(true);
    model.AddNode(nullptr)->SetCell(0, u"a11");
  }
  // Seven rows were showing and one visible node was added; the node hidden within the same update
  // adds no row.
  EXPECT_EQ(model.rowCount(), 8);
  EXPECT_EQ(Shown(7), "a11");
  // Showing everything again brings back the 10 first nodes and the 2 later ones, and a7 returns
  // to row 7.
  for (int i = 0; i < model.TopCount(); ++i) model.Top(i)->SetHidden(false);
  EXPECT_EQ(model.rowCount(), 12);
  EXPECT_EQ(seventh.row(), 7);
}

TEST_F(TreeModelTest, ChildrenAndTheirRemoval) {
  AddRows(2);
  ITreeNode* parent = model.Top(1);
  AddRows(3, parent);
  ITreeNode* child = parent->Child(2);
  AddRows(2, child);
  EXPECT_EQ(child->Parent(), parent);
  const QModelIndex parentIndex = model.IndexOf(parent);
  EXPECT_EQ(model.rowCount(parentIndex), 3);
  EXPECT_EQ(model.parent(model.IndexOf(child)), parentIndex);
  EXPECT_EQ(Shown(2, parentIndex), "a2");
  QPersistentModelIndex grandchild = model.IndexOf(child->Child(1));
  QPersistentModelIndex sibling = model.IndexOf(model.Top(0));
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  // The whole branch goes, the three children and the two nodes below the last of them. Views get
  // one signal for the direct children, but the index two levels down must become invalid as well,
  // or it would refer to a freed node.
  model.DeleteChildren(parent);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(parent->ChildCount(), 0);
  EXPECT_EQ(model.rowCount(parentIndex), 0);
  EXPECT_FALSE(grandchild.isValid());
  EXPECT_TRUE(sibling.isValid());
  // Freed nodes are used again.
  AddRows(4, parent);
  EXPECT_EQ(model.rowCount(model.IndexOf(parent)), 4);
  EXPECT_EQ(parent->Child(3)->Cell(0), u"a3");
}

TEST_F(TreeModelTest, ExpansionAndSelectionGoThroughTheView) {
  QTreeView view;
  view.setModel(&model);
  // Which rows are selected is known to the view's selection model, so the tree model has to be
  // given it. This comes after setModel, because setModel gives the view a new selection model.
  model.SetSelectionModel(view.selectionModel());
  // SetExpanded on a node does not touch the view itself; it leads to this signal, and the
  // connection carries the request over.
  QObject::connect(&model, &TTreeModel::expandRequested, &view, &QTreeView::setExpanded);
  AddRows(3);
  AddRows(2, model.Top(1));
  model.Top(1)->SetExpanded(true);
  EXPECT_TRUE(view.isExpanded(model.IndexOf(model.Top(1))));
  {
    // Inside an update the request waits for the node to reach the view.
    TTreeUpdate update(model);
    ITreeNode* late = model.AddNode(nullptr);
    model.AddNode(late);
    late->SetExpanded(true);
  }
  EXPECT_TRUE(view.isExpanded(model.IndexOf(model.Top(3))));

  // The child is selected before top 0 and top 2, so the order of selecting differs from the
  // display order expected below.
  view.selectionModel()->select(model.IndexOf(model.Top(1)->Child(1)), QItemSelectionModel::Select);
  view.selectionModel()->select(model.IndexOf(model.Top(0)), QItemSelectionModel::Select);
  view.selectionModel()->select(model.IndexOf(model.Top(2)), QItemSelectionModel::Select);
  ASSERT_EQ(model.SelectedCount(), 3);
  // Display order: top 0, the child of top 1, top 2.
  EXPECT_EQ(model.Selected(0), model.Top(0));
  EXPECT_EQ(model.Selected(1), model.Top(1)->Child(1));
  EXPECT_EQ(model.Selected(2), model.Top(2));
  // An index equal to the count gives null.
  EXPECT_EQ(model.Selected(3), nullptr);
  EXPECT_TRUE(model.Top(2)->Selected());
  EXPECT_FALSE(model.Top(1)->Selected());
  model.Clear();
  EXPECT_EQ(model.SelectedCount(), 0);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(TreeModelTest, RowsFillThemselvesWhenFirstRead) {
  int fills = 0;
  model.SetFiller([&fills](ITreeNode& node) {
    ++fills;
    node.SetCell(0, u"filled");
    node.SetImageIndex(4);
  });
  model.SetImageSource([](int index) { return QVariant(index * 10); });
  ITreeNode* node = model.AddNode(nullptr);
  node->SetData(reinterpret_cast<TCustomItem*>(&fills));  // any item; the filler does not use it
  // Filling waits until Qt asks for data. The first read runs the filler, and the later reads of
  // the image use what it stored, hence one fill in all.
  model.FillLater(node);
  EXPECT_EQ(fills, 0);
  EXPECT_EQ(model.index(0, 0).data().toString(), "filled");
  // The filler's image index 4 goes through the image source: 4 * 10 = 40.
  EXPECT_EQ(model.index(0, 0).data(Qt::DecorationRole).toInt(), 40);
  EXPECT_EQ(node->ImageIndex(), 4);
  EXPECT_EQ(fills, 1);
}

TEST_F(TreeModelTest, ColumnsComeFromAddColumn) {
  QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
  model.AddColumn({u"Size", 60, TColumnKind::Number, true, true});
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Size");
  model.SetColumnTitle(0, u"Folders");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Folders");
  model.ClearColumns();
  EXPECT_EQ(model.columnCount(), 0);
}

TEST(TreeCells, PackAndRead) {
  TCellStore store;
  std::vector<std::u16string> cells = {u"name", u"", u"3", u"", u""};
  const uint32_t* block = store.Pack(cells, cells.size());
  EXPECT_EQ(TCellStore::Count(block), 3u);  // trailing empty cells dropped
  EXPECT_EQ(TCellStore::Get(block, 0), u"name");
  EXPECT_EQ(TCellStore::Get(block, 1), u"");
  EXPECT_EQ(TCellStore::Get(block, 2), u"3");
  // Positions outside the stored cells, here 3 and -1, read as empty text.
  EXPECT_EQ(TCellStore::Get(block, 3), u"");
  EXPECT_EQ(TCellStore::Get(block, -1), u"");
  std::vector<std::u16string> none = {u"", u""};
  // A row of nothing but empty cells takes no block: Pack returns null, and Count accepts null as
  // zero cells.
  EXPECT_EQ(store.Pack(none, 2), nullptr);
  EXPECT_EQ(TCellStore::Count(nullptr), 0u);
  // One byte per character for Latin-1 text.
  EXPECT_EQ(TCellStore::Bytes(block), 16u);  // 4 + 3 * 2 + 5, rounded up to words
  const uint32_t* copy = store.Copy(block);
  EXPECT_EQ(TCellStore::Get(copy, 0), u"name");
  store.Release(block);
  EXPECT_GT(store.WastedBytes(), 0u);
}

}  // namespace
