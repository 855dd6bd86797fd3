// The reader of Outlook stores (".PST"). It adds one folder node per folder
// of the file, at every level; a folder node lists the folder's messages, and a
// message fills the Mail directly from the PST item (transport header, one
// body, attachments). Each operation opens the file through the backend and
// closes it before it returns.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "postvane/mailxtractor.h"
#include "postvane/stores/pstbackend.h"

class OutlookXtractor : public MailXtractor {
 public:
  // Reads through libpst.
  OutlookXtractor();
  explicit OutlookXtractor(std::unique_ptr<PstBackend> backend);

  // The deepest folder level added and searched; deeper folders are left
  // out.
  static constexpr int kMaxFolderDepth = 64;

  // Adds a child of fileNode per top folder (an item with a folder part), in
  // order, and below each node the folders below it, down to
  // kMaxFolderDepth levels: its display name (empty when it has none) and,
  // as data, its entry's id. Adds nothing when the file does not open.
  void AddFolders(FolderNode& fileNode) override;

  // Clears list and adds one row per message of the folder that node names
  // (see FindFolder): subject, sender name, sender address (an "SMTP:"
  // prefix removed and the rest lower-cased), recipient address and arrival
  // time in the form of ctime ("Thu Jul 23 10:11:12 2009", local time;
  // empty when absent); icon 0 for a message with attachments. A message is
  // an entry whose item has an e-mail part and is a note or a report. Lists
  // nothing for a node that names no folder or a file that does not open.
  void ListMails(FolderNode* node, MessageList& list) override;

  // Fills mail with message index of node's folder, numbered as ListMails
  // does: rawMessage = the transport header; the compressed RTF body
  // decompressed into rtfBody, else the HTML body into htmlBody, else the
  // plain-text body into textBody (with a log line naming the kind); and
  // the attachments. headerHtml stays empty. mail stays as it was when the
  // message is not found.
  void ReadMail(Mail& mail, FolderNode* node, int index) override;

 private:
  // Opens the store, writing the reason for a failure to the activity log.
  std::unique_ptr<PstFile> OpenPst();
  // Adds the folders among entries under node, each with the folders below
  // it; depth counts the levels above.
  void AddFolderLevel(PstFile& file, const std::vector<PstEntry>& entries, FolderNode& node, int depth);
  // The folder that node names: the entry of the file whose id is the node's
  // data and whose item is a folder, whatever its name; nothing for a node
  // without data.
  std::optional<PstEntry> FindFolder(PstFile& file, const FolderNode& node);
  // Calls visit(entry, item, number) for each message of folder in order
  // (items parsed without their content), number counting them from 0, until
  // visit returns false.
  template <typename Visit>
  void ForEachMessage(PstFile& file, const PstEntry& folder, Visit visit);

  std::unique_ptr<PstBackend> backend_;
};

// A FILETIME as ctime shows it in local time, without the line end; empty
// when the time has no calendar form.
std::string CtimeText(uint64_t filetime);
