// Listing a large store in the main window: the reader adds one row per
// message to the message list, which the view shows.
#include <QTreeView>

#include "bench/support/qtbenchmain.h"
#include "postvane/gui/mainform.h"
#include "postvane/gui/messagelistmodel.h"

namespace {

// A reader that lists n rows and reads nothing.
class RowsReader : public MailXtractor {
 public:
  explicit RowsReader(int rows) : rows_(rows) {}
  void ListMails(FolderNode*, MessageList& list) override {
    list.Clear();
    for (int i = 0; i < rows_; ++i) {
      MessageRow row;
      row.subject = "Subject of message " + std::to_string(i);
      row.from = "Sender";
      row.email = "sender@example.org";
      row.to = "reader@example.org";
      row.date = "2005/01/01 00:00:00";
      list.AddRow(row);
    }
  }
  void ReadMail(Mail&, FolderNode*, int) override {}

 private:
  int rows_;
};

void BM_ListMails(benchmark::State& state) {
  TMainForm form;
  form.resize(900, 600);
  form.show();
  form.UseReader(std::make_unique<RowsReader>(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    form.ShowMailsOfFile("store.dbx", nullptr);
    benchmark::DoNotOptimize(form.Messages()->rowCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListMails)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
