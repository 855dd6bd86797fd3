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
  // Reads through libpst in a child process (see MakeIsolatedPstBackend).
  OutlookXtractor();
  explicit OutlookXtractor(std::unique_ptr<PstBackend> backend);

  // The deepest folder level added and searched; deeper folders are left
  // out.
  static constexpr int kMaxFolderDepth = 64;
  // The caption of a folder whose own record cannot be read; the folders
  // and messages below it are shown under it.
  static constexpr const char* kUnreadableFolderName = "[unreadable folder]";

  // Adds a child of fileNode per top folder (an item with a folder part), in
  // order, and below each node the folders below it, down to
  // kMaxFolderDepth levels: its display name (empty when it has none) and,
  // as data, its entry's id. Folders that lie outside the folder tree (their
  // parent missing, or the folder itself or one below it) follow at the top
  // level. Adds nothing when the file does not open. Unreadable folders and
  // a damaged store are told in the activity log and ReadProblem.
  void AddFolders(FolderNode& fileNode) override;

  // Clears list and adds one row per message of the folder that node names
  // (the file's own node, whose data is negative, stands for the top of the
  // folders): subject, sender name, sender address (an "SMTP:" prefix
  // removed and the rest lower-cased), recipient address and arrival time
  // in the form of ctime ("Thu Jul 23 10:11:12 2009", local time; empty
  // when absent); icon 0 for a message with attachments. A message is an
  // entry whose item has an e-mail part and is a note or a report. Lists
  // nothing for a node that names no folder or a file that does not open.
  // Items that cannot be read are counted in the activity log and
  // ReadProblem.
  void ListMails(FolderNode* node, MessageList& list) override;

  // Fills mail with message index of node's folder, numbered as ListMails
  // does: rawMessage = the transport header; the compressed RTF body
  // decompressed into rtfBody, else the HTML body into htmlBody, else the
  // plain-text body into textBody (with a progress line naming the kind);
  // and the attachments, an attached message as an Internet message named
  // "....eml" (see PstMessageText). headerHtml stays empty. mail stays as it
  // was when the message is not found.
  void ReadMail(Mail& mail, FolderNode* node, int index) override;

 private:
  // Opens the store, writing the reason for a failure to the activity log
  // and ReadProblem.
  std::unique_ptr<PstFile> OpenPst();
  // Tells that the library stopped on a damaged store.
  void NoteFailure(const std::string& failure);
  // Tells, after an operation on file, that it failed or skipped items and
  // folders (where names the part of the store).
  void NoteSkipped(PstFile& file, size_t items, size_t folders, const std::string& where);
  // Adds the folders among entries under node, each with the folders below
  // it; depth counts the levels above. Counts the folders whose record
  // cannot be read in unreadable.
  void AddFolderLevel(PstFile& file, const std::vector<PstEntry>& entries, FolderNode& node, int depth,
                      size_t& unreadable);
  // The entries of the folder that node names: for the file's own node
  // those of the top of the folders; else those of the entry whose id is
  // the node's data and whose item is a folder (or cannot be read but has
  // entries below it). Nothing when there is no such folder.
  std::optional<std::vector<PstEntry>> FolderEntries(PstFile& file, const FolderNode& node);
  // Calls visit(entry, item, number) for each message among entries in
  // order (items parsed without their content), number counting them from
  // 0, until visit returns false. Returns the number of entries without
  // entries below them whose item could not be read.
  template <typename Visit>
  size_t ForEachMessage(PstFile& file, const std::vector<PstEntry>& entries, Visit visit);

  std::unique_ptr<PstBackend> backend_;
};

// A FILETIME as ctime shows it in local time, without the line end; empty
// when the time has no calendar form.
std::string CtimeText(uint64_t filetime);
