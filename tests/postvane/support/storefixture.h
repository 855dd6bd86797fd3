// A test fixture around one mail-store reader and one store file in a
// private folder: write the store, list it, read a message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postvane/mail.h"
#include "postvane/mailxtractor.h"
#include "tests/postvane/support/logcapture.h"
#include "tests/postvane/support/rowlist.h"
#include "tests/support/testsupport.h"

namespace postvane_test {

template <typename Reader>
class StoreFixture : public testing::Test {
 protected:
  // Writes content as the store the reader reads.
  void UseStore(const std::string& content) {
    testsupport::WriteFileText(path_, content);
    reader_.SetMailFile(path_);
  }
  std::vector<MessageRow> List(FolderNode* node = nullptr) {
    RowList list;
    reader_.ListMails(node, list);
    return list.rows;
  }
  Mail Read(int index, FolderNode* node = nullptr) {
    Mail mail;
    reader_.ReadMail(mail, node, index);
    return mail;
  }
  // The subjects of the rows, in order.
  static std::vector<std::string> Subjects(const std::vector<MessageRow>& rows) {
    std::vector<std::string> subjects;
    for (const MessageRow& row : rows) subjects.push_back(row.subject);
    return subjects;
  }

  testsupport::TempDir dir_;
  const std::string path_ = dir_.File("store");
  Reader reader_;
  LogCapture log_;
};

}  // namespace postvane_test
