// The system information dialog: hardware, software, mounted volumes and
// the environment of the computer, one list per tab, for support.
#pragma once

#include <QDialog>
#include <functional>

#include "core/systemfacts.h"

class QStandardItemModel;
class QTabWidget;
class QTreeView;

class TDialogSystemInfo : public QDialog {
  Q_OBJECT

 public:
  explicit TDialogSystemInfo(QWidget* parent = nullptr);

  // Shows the dialog modally; true when it was closed with OK.
  bool ShowSystemInfo();
  // Empties the four lists and fills them anew from the facts (labels and
  // headers translated, what could not be read shown as "unknown").
  // Any failure ends the filling quietly.
  void FillSystemInfo();
  // Where FillSystemInfo takes its facts from; the running system and the
  // primary screen by default. For tests.
  void SetSources(std::function<TSystemSources()> sources) { sources_ = std::move(sources); }

  // 0 hardware, 1 software, 2 drives, 3 environment.
  QStandardItemModel* List(int tab) const { return models_[tab]; }
  QTreeView* View(int tab) const { return views_[tab]; }
  QTabWidget* Pages() const { return pages_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill(const TSystemSources& sources);

  QTabWidget* pages_;
  QTreeView* views_[4] = {};
  QStandardItemModel* models_[4] = {};
  std::function<TSystemSources()> sources_;
};
