// The common part of the readers of stores that are plain text files of
// Internet messages (mbox, Becky, Windows Live Mail): a store is scanned line
// by line into message rows and the byte range of each message, and a message
// is read by cutting its range out of the file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "postvane/mailxtractor.h"
#include "postvane/stores/bytesource.h"
#include "postvane/stores/textstoreheaders.h"

// Where the text of one message lies in its store file.
struct MailSpan {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Called by a scan for each message, in file order, with its row as the list
// shows it and its span; returns false to end the scan.
using FoundMail = std::function<bool(const MessageRow& row, const MailSpan& span)>;

class TextStoreXtractor : public MailXtractor {
 public:
  // The largest message ReadMail hands to the MIME parser; a longer one is
  // skipped with a log line.
  static constexpr uint64_t kMaxMessageBytes = uint64_t{256} << 20;

  // Clears list and adds one row per message of the store, in file order. The
  // node is not used. A store that cannot be opened lists nothing. Keeps
  // the span of every message (16 bytes each), so that ReadMail finds a
  // message without reading the store from the top while the file is
  // unchanged.
  void ListMails(FolderNode* node, MessageList& list) override;

  // Fills mail (through ParseMail) with message index of the numbering
  // ListMails uses. The node is not used. When the store cannot be opened,
  // has fewer messages or the message is longer than kMaxMessageBytes (then
  // with a log line), mail stays as it was.
  void ReadMail(Mail& mail, FolderNode* node, int index) override;

  // Walks the store in source from its start and calls found for each
  // message until it returns false. Reads each byte once; memory does not
  // grow with the store.
  virtual void Scan(ByteSource& source, const FoundMail& found) = 0;

  // The text of the message in span as ParseMail takes it: each line without
  // its CR and LF characters, followed by CR LF. Reads at most the span.
  static std::string MessageText(ByteSource& source, const MailSpan& span);

 protected:
  // What the "To" column of a row shows of the recipient value.
  enum class Recipient { kAddress, kWholeValue };
  // The row of a message's values decoded with DecodeFieldValue: the subject
  // under "Subject", the sender's name under "Sender" and address under
  // "From" (both the whole value when it does not split), the recipient's
  // address (or its whole value) under "To"; the date as it stands.
  MessageRow DecodedRow(const TextStoreHeaders& headers, Recipient recipient = Recipient::kAddress);

 private:
  // What tells whether the store file changed since it was listed.
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const;
  };
  static FileStamp StampOf(const struct stat& status);
  static std::optional<FileStamp> StampOf(const std::string& path);

  // The span of message index: from the last listing when the file is the
  // one listed and unchanged, else by scanning source.
  std::optional<MailSpan> FindSpan(FileByteSource& source, int index);
  // The store file open for reading: the one opened before while the path
  // still names that file unchanged (one stat instead of an open per
  // message read), else opened anew. nullptr when it cannot be opened.
  FileByteSource* OpenStore();

  std::string listedPath_;
  std::optional<FileStamp> listedStamp_;
  std::vector<MailSpan> spans_;
  std::string openPath_;
  std::unique_ptr<FileByteSource> open_;
};
