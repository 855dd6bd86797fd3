/*
 * Turns an Outlook store into folder nodes, message rows and the content of one message.
 * AddFolders keeps each entry's id in its node; ListMails and ReadMail hand such a node to
 * FolderEntries, which looks the id up in the newly opened file, and ForEachMessage numbers the
 * messages found there, so that a row's index leads back to the same message. Handles of entries
 * are not kept between operations, since they end with the open file. The outcome of an operation
 * is left in readProblem_, which is cleared at its start.
 */
#include "postvane/stores/outlookxtractor.h"

#include <ctime>

#include "postvane/activitylog.h"
#include "postvane/mail.h"
#include "postvane/stores/pstmessagetext.h"
#include "postvane/stores/filetime.h"
#include "postvane/stringutils.h"

OutlookXtractor::OutlookXtractor() : OutlookXtractor(MakeIsolatedPstBackend(MakeLibPstBackend())) {}

OutlookXtractor::OutlookXtractor(std::unique_ptr<PstBackend> backend) : backend_(std::move(backend)) {}

// Returns null with readProblem_ set for each failure handled here, so callers just return on null
// and add no report of their own.
std::unique_ptr<PstFile> OutlookXtractor::OpenPst() {
  readProblem_.clear();
  std::unique_ptr<PstFile> file;
  switch (backend_->Open(mailFilePath_, file)) {
    case PstOpenResult::kOk:
      return file;
    case PstOpenResult::kCannotOpen:
      LogText("error opening " + mailFilePath_);
      readProblem_ = "the file cannot be opened as a PST file";
      break;
    case PstOpenResult::kIndexError:
      LogText("index error");
      readProblem_ = "the index of the PST file cannot be read";
      break;
    case PstOpenResult::kNoRoot:
      LogText("Could not get root record\n");
      readProblem_ = "the root record of the PST file cannot be read";
      break;
    case PstOpenResult::kNoTopOfFolders:
      LogText("Top of folders record not found. Cannot continue\n");
      readProblem_ = "the top of the PST file's folders cannot be found";
      break;
    case PstOpenResult::kDamaged:
      // A damaged store may come with a file that holds the reason. It is asked before the return
      // below destroys it.
      NoteFailure(file ? file->Failure() : std::string("the PST library stopped"));
      break;
  }
  return nullptr;
}

void OutlookXtractor::NoteFailure(const std::string& failure) {
  LogText("error reading " + mailFilePath_ + ": the store is damaged: " + failure);
  readProblem_ = "the store is damaged (" + failure + "); only what was read before is shown";
}

// Expects readProblem_ as OpenPst left it: with no failure and both counts 0 it stays untouched.
// With items 1 and folders 2 the text is "1 item and 2 folders could not be read".
void OutlookXtractor::NoteSkipped(PstFile& file, size_t items, size_t folders, const std::string& where) {
  const std::string failure = file.Failure();
  // A failure takes precedence over the counts: once the library has stopped, every later call
  // gives nothing, so entries after that point would be counted as unreadable too.
  if (!failure.empty()) {
    NoteFailure(failure);
    return;
  }
  if (items == 0 && folders == 0) return;
  std::string text;
  if (items) text = std::to_string(items) + (items == 1 ? " item" : " items");
  if (folders) text += (text.empty() ? "" : " and ") + std::to_string(folders) + (folders == 1 ? " folder" : " folders");
  text += " could not be read";
  LogText(text + " (" + where + " of " + mailFilePath_ + ")");
  readProblem_ = text;
}

void OutlookXtractor::AddFolders(FolderNode& fileNode) {
  const std::unique_ptr<PstFile> file = OpenPst();
  if (!file) return;
  size_t unreadable = 0;
  AddFolderLevel(*file, file->TopFolderEntries(), fileNode, 1, unreadable);
  // Folders cut off from the tree (their parent missing, or the folder
  // itself or one below it) are shown at the top with what lies below them.
  size_t stray = 0;
  for (const PstEntry& entry : file->StrayEntries()) {
    if (!entry.hasDescriptor) continue;
    const std::optional<PstItem> item = file->ParseItem(entry, false);
    if (!item || !item->isFolder) continue;
    ++stray;
    FolderNode& child = fileNode.AddChild(item->displayName.value_or(""), static_cast<int64_t>(entry.id));
    // The stray folder itself takes level 1, so what lies below it starts at 2, as for a folder of
    // the regular tree.
    if (entry.hasChildren) AddFolderLevel(*file, file->ChildEntries(entry), child, 2, unreadable);
  }
  NoteSkipped(*file, 0, unreadable, "the folders");
  // A damaged store or unreadable folders reported just above must not be overwritten by this
  // milder notice.
  if (stray && readProblem_.empty()) {
    const std::string text = std::to_string(stray) + (stray == 1 ? " folder lies" : " folders lie") +
                             " outside the folder tree (its parent is missing or lies below it); shown at the top";
    LogText(text + " (" + mailFilePath_ + ")");
    readProblem_ = text;
  }
}

// Works depth first; depth is the level that entries would take, 1 for the top. The limit also
// bounds the recursion if the entries of a broken store lead back to themselves.
void OutlookXtractor::AddFolderLevel(PstFile& file, const std::vector<PstEntry>& entries, FolderNode& node, int depth,
                                     size_t& unreadable) {
  if (depth > kMaxFolderDepth) {
    LogText("folders nested deeper than " + std::to_string(kMaxFolderDepth) + " levels are not shown");
    return;
  }
  for (const PstEntry& entry : entries) {
    std::optional<PstItem> item;
    if (entry.hasDescriptor) item = file.ParseItem(entry, false);
    // An unreadable entry with nothing below it gets no node here. It may as well be a message,
    // and ForEachMessage counts it when its folder is listed.
    if (!item && entry.hasChildren) {
      // A folder whose own record is lost: what lies below it is still
      // shown, under a node of its own.
      ++unreadable;
      FolderNode& child = node.AddChild(kUnreadableFolderName, static_cast<int64_t>(entry.id));
      AddFolderLevel(file, file.ChildEntries(entry), child, depth + 1, unreadable);
      continue;
    }
    if (!item || !item->isFolder) continue;
    FolderNode& child = node.AddChild(item->displayName.value_or(""), static_cast<int64_t>(entry.id));
    if (entry.hasChildren) AddFolderLevel(file, file.ChildEntries(entry), child, depth + 1, unreadable);
  }
}

// Must accept the same entries that AddFolders gives a node, down to the same depth; otherwise a
// folder on display could not be listed.
std::optional<std::vector<PstEntry>> OutlookXtractor::FolderEntries(PstFile& file, const FolderNode& node) {
  const int64_t data = node.Data();
  // The file's own node stands for the top of its folders.
  if (data < 0) return file.TopFolderEntries();
  const uint64_t id = static_cast<uint64_t>(data);
  // Breadth first through the entries that have entries below them, level
  // by level down to the deepest level shown, the stray ones last.
  std::vector<PstEntry> level = file.TopFolderEntries();
  const std::vector<PstEntry> strays = file.StrayEntries();
  // Strays join level 1 because AddFolders shows them at the top.
  level.insert(level.end(), strays.begin(), strays.end());
  for (int depth = 1; depth <= kMaxFolderDepth && !level.empty(); ++depth) {
    std::vector<PstEntry> next;
    for (const PstEntry& entry : level) {
      if (entry.id == id) {
        std::optional<PstItem> item;
        if (entry.hasDescriptor) item = file.ParseItem(entry, false);
        // The second case matches the nodes captioned kUnreadableFolderName, whose item cannot be
        // parsed but whose entries can still be listed.
        if ((item && item->isFolder) || (!item && entry.hasChildren)) return file.ChildEntries(entry);
      }
      if (entry.hasChildren) {
        std::vector<PstEntry> below = file.ChildEntries(entry);
        next.insert(next.end(), below.begin(), below.end());
      }
    }
    level = std::move(next);
  }
  return std::nullopt;
}

// The number advances for messages alone. For a folder, a note, an unreadable entry without
// children and a report, visit gets the note as 0 and the report as 1, and the result is 1.
// ListMails and ReadMail both rely on this numbering, so a change to the filter shifts the indexes
// of both alike.
template <typename Visit>
size_t OutlookXtractor::ForEachMessage(PstFile& file, const std::vector<PstEntry>& entries, Visit visit) {
  int number = 0;
  size_t unreadable = 0;
  for (const PstEntry& entry : entries) {
    // Entries with entries below them are folders, counted where the
    // folders are added.
    std::optional<PstItem> item;
    if (entry.hasDescriptor) item = file.ParseItem(entry, false);
    if (!item) {
      if (!entry.hasChildren) ++unreadable;
      continue;
    }
    if (!item->isEmail || (item->type != PstItem::kNote && item->type != PstItem::kReport)) continue;
    // Stopping early leaves the later entries unparsed, so the count then covers just the entries
    // before the stop.
    if (!visit(entry, *item, number++)) break;
  }
  return unreadable;
}

std::string CtimeText(uint64_t filetime) {
  const time_t seconds = FileTimeToUnixSeconds(filetime);
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return {};
  char text[64];
  // "%e" pads a one-digit day with a space, as ctime does. strftime returns 0 when the text does
  // not fit, which gives an empty string.
  const size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text, n);
}

namespace {

// The sender address as the list shows it: "SMTP:" (exact case) and at least
// one more character lose the prefix and are lower-cased.
std::string ShownAddress(const std::string& address) {
  if (address.size() > 5 && address.compare(0, 5, "SMTP:") == 0) return AsciiLower(address.substr(5));
  return address;
}

// Uses only fields that are filled without the item's content, so a listing need not load bodies
// or attachments.
MessageRow Row(const PstItem& item) {
  MessageRow row;
  row.subject = item.subject.value_or("");
  row.from = item.senderName.value_or("");
  row.email = ShownAddress(item.senderAddress.value_or(""));
  row.to = item.sentTo.value_or("");
  if (item.arrivalTime) row.date = CtimeText(*item.arrivalTime);
  row.icon = item.hasAttachments ? 0 : -1;
  return row;
}

}  // namespace

void OutlookXtractor::ListMails(FolderNode* node, MessageList& list) {
  list.Clear();
  readProblem_.clear();
  if (!node) return;
  const std::unique_ptr<PstFile> file = OpenPst();
  if (!file) return;
  const std::optional<std::vector<PstEntry>> entries = FolderEntries(*file, *node);
  if (!entries) {
    // The search also comes up empty when the library stopped during it. With zero counts this
    // call reports such a failure and otherwise says nothing.
    NoteSkipped(*file, 0, 0, "");
    return;
  }
  const size_t unreadable = ForEachMessage(*file, *entries, [&](const PstEntry&, const PstItem& item, int) {
    list.AddRow(Row(item));
    return true;
  });
  NoteSkipped(*file, unreadable, 0, "folder \"" + node->Text() + "\"");
}

// Works in two passes: the messages are parsed without content until the number matches, then that
// one entry is parsed again with its bodies and attachments.
void OutlookXtractor::ReadMail(Mail& mail, FolderNode* node, int index) {
  readProblem_.clear();
  if (!node || index < 0) return;
  const std::unique_ptr<PstFile> file = OpenPst();
  if (!file) return;
  const std::optional<std::vector<PstEntry>> entries = FolderEntries(*file, *node);
  if (!entries) return;
  std::optional<PstEntry> found;
  ForEachMessage(*file, *entries, [&](const PstEntry& entry, const PstItem&, int number) {
    if (number != index) return true;
    found = entry;
    return false;
  });
  // Stays empty both when index is past the last message and when the second parse fails; mail is
  // not touched in either case.
  std::optional<PstItem> item;
  if (found) item = file->ParseItem(*found, true);
  if (!item) {
    NoteSkipped(*file, 0, 0, "");
    return;
  }
  if (item->transportHeader) mail.rawMessage = *item->transportHeader;
  // One body is taken, the first present in the order RTF, HTML, plain text; the others are
  // ignored.
  if (item->compressedRtf) {
    LogProgress("RTF compressed: ");
    mail.rtfBody = file->DecompressRtf(*item->compressedRtf).value_or("");
  } else if (item->htmlBody) {
    LogProgress("HTML: ");
    mail.htmlBody = *item->htmlBody;
  } else if (item->plainBody) {
    LogProgress("Plain text: ");
    mail.textBody = *item->plainBody;
  }
  // An attached message can have a compressed RTF body of its own, so PstMessageText is given the
  // open file's decompressor. It refers to file and must not be used after this method returns.
  const RtfDecompressor decompress = [&file](const std::string& compressed) { return file->DecompressRtf(compressed); };
  for (const PstAttachment& attachment : item->attachments) {
    if (attachment.embedded) {
      const std::string text = PstMessageText(*attachment.embedded, decompress);
      mail.attachments.emplace_back(PstMessageFileName(attachment), std::vector<uint8_t>(text.begin(), text.end()));
      continue;
    }
    const std::string& name = attachment.longName.empty() ? attachment.shortName : attachment.longName;
    mail.attachments.emplace_back(name, attachment.data);
  }
  // Decompression goes through file as well and can be what stops the library, so the failure is
  // checked last; mail keeps what was filled by then.
  NoteSkipped(*file, 0, 0, "");
}
