// Opens a PST file the way postvane does (libpst in a child process, see
// MakeIsolatedPstBackend) and reads it as the window does: the folder tree,
// every folder's message list, the first messages of each with their
// attachments. The input is written to a private temporary file, since the
// library reads from a path; a library fault ends only the child.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "postvane/activitylog.h"
#include "postvane/mail.h"
#include "postvane/mailxtractor.h"
#include "postvane/stores/outlookxtractor.h"
#include "tests/postvane/support/foldernode.h"

namespace {

using postvane_test::Node;

class Quiet : public ActivityLogSink {
 public:
  void AddEntry(const std::string& /*text*/) override {}
};

class CountRows : public MessageList {
 public:
  void Clear() override { rows = 0; }
  void AddRow(const MessageRow& /*row*/) override { ++rows; }
  int rows = 0;
};

// Lists node and the folders below it, reading a few messages of each;
// budget bounds the folders visited.
void ReadFolders(OutlookXtractor& reader, Node& node, int& budget) {
  if (--budget < 0) return;
  CountRows rows;
  reader.ListMails(&node, rows);
  for (int i = 0; i < rows.rows && i < 2; ++i) {
    Mail mail;
    reader.ReadMail(mail, &node, i);
  }
  for (Node& child : node.children) ReadFolders(reader, child, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/postvane_pst_fuzz.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  Quiet quiet;
  SetActivityLogSink(&quiet);
  {
    OutlookXtractor reader;
    reader.SetMailFile(path);
    Node file("fuzz.pst", -1);
    reader.AddFolders(file);
    int budget = 8;
    ReadFolders(reader, file, budget);
  }
  SetActivityLogSink(nullptr);
  unlink(path);
  return 0;
}
