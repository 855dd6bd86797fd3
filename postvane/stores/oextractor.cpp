#include "postvane/stores/oextractor.h"

#include <cstdint>
#include <optional>
#include <string>

#include "postvane/activitylog.h"
#include "postvane/charsets.h"
#include "postvane/stores/bytesource.h"
#include "postvane/stores/dbxexception.h"
#include "postvane/stores/dbxfileheader.h"
#include "postvane/stores/dbxindexedinfo.h"
#include "postvane/stores/dbxmessage.h"
#include "postvane/stores/dbxtree.h"
#include "postvane/stores/filetime.h"

namespace {

// A store opened for one listing or reading: the file, its header and, when
// the header names one, its index tree. The file is closed with the object.
class OEStore {
 public:
  // Throws DbxException when the file cannot be opened or read as far as its
  // header ends, or when the tree is broken.
  explicit OEStore(const std::string& path) : file_(path), header_(file_) {
    const uint32_t count = header_.GetEntry(DbxFileHeader::kMessageCount);
    const uint32_t root = header_.GetEntry(DbxFileHeader::kTreeRoot);
    if (count != 0 && root != 0) tree_.emplace(file_, root, count);
  }

  // Calls visit(record, number) for each message record in tree order, number
  // counting them from 0, until visit returns false. Each record is freed
  // before the next is read. Throws DbxException for a broken record.
  template <typename Visit>
  void ForEachMessage(Visit visit) {
    if (!tree_) return;
    uint32_t number = 0;
    for (uint32_t i = 0; i < tree_->GetCapacity(); ++i) {
      const DbxMessageInfo info(file_, tree_->GetValue(i));
      if (!(info.GetIndexes() & (1u << DbxMessageInfo::kMessageAddress))) continue;
      if (!visit(info, number++)) return;
    }
  }

  // The text of the message of record; throws DbxException when its chain is
  // broken or empty.
  std::string ReadText(const DbxMessageInfo& record) {
    const DbxMessage message(file_, record.GetValue(DbxMessageInfo::kMessageAddress));
    return std::string(message.GetText(), message.GetLength());
  }

 private:
  FileByteSource file_;
  DbxFileHeader header_;
  std::optional<DbxTree> tree_;
};

// A text value of record as the list shows it: up to its NUL or the end of
// the value, in UTF-8; empty when absent.
std::string Cell(const DbxMessageInfo& record, uint32_t id) { return UndeclaredToUtf8(record.GetString(id)); }

// The received time of record as the list shows it; empty when the record
// holds no value of a FILETIME's 8 bytes.
std::string ReceivedTime(const DbxMessageInfo& record) {
  size_t length = 0;
  const uint8_t* time = record.GetValue(DbxMessageInfo::kReceivedTime, length);
  return time && length >= 8 ? FileTime2String(time) : std::string();
}

MessageRow Row(const DbxMessageInfo& record) {
  MessageRow row;
  row.subject = Cell(record, DbxMessageInfo::kSubject);
  row.from = Cell(record, DbxMessageInfo::kSenderName);
  row.email = Cell(record, DbxMessageInfo::kSenderAddress);
  row.to = Cell(record, DbxMessageInfo::kReceiverAddress);
  row.date = ReceivedTime(record);
  return row;
}

// Runs work; a DbxException it throws is logged with the store's path and
// goes on.
template <typename Work>
auto LoggingFaults(const std::string& path, Work work) {
  try {
    return work();
  } catch (const DbxException& e) {
    LogText("Error reading mail file " + path + ": " + e.GetText());
    throw;
  }
}

}  // namespace

void OEXtractor::ListMails(FolderNode* /*node*/, MessageList& list) {
  list.Clear();
  LoggingFaults(mailFilePath_, [&] {
    OEStore store(mailFilePath_);
    store.ForEachMessage([&](const DbxMessageInfo& record, uint32_t /*number*/) {
      list.AddRow(Row(record));
      return true;
    });
  });
}

void OEXtractor::ReadMail(Mail& mail, FolderNode* /*node*/, int index) {
  if (index < 0) return;
  const std::optional<std::string> text = LoggingFaults(mailFilePath_, [&] {
    OEStore store(mailFilePath_);
    std::optional<std::string> found;
    store.ForEachMessage([&](const DbxMessageInfo& record, uint32_t number) {
      if (number != static_cast<uint32_t>(index)) return true;
      found = store.ReadText(record);
      return false;
    });
    return found;
  });
  if (text) ParseMail(*text, mail, index);
}
