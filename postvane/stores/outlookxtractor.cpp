#include "postvane/stores/outlookxtractor.h"

#include <ctime>

#include "postvane/activitylog.h"
#include "postvane/mail.h"
#include "postvane/stringutils.h"

OutlookXtractor::OutlookXtractor() : OutlookXtractor(MakeLibPstBackend()) {}

OutlookXtractor::OutlookXtractor(std::unique_ptr<PstBackend> backend) : backend_(std::move(backend)) {}

std::unique_ptr<PstFile> OutlookXtractor::OpenPst() {
  std::unique_ptr<PstFile> file;
  switch (backend_->Open(mailFilePath_, file)) {
    case PstOpenResult::kOk:
      return file;
    case PstOpenResult::kCannotOpen:
      LogText("error opening " + mailFilePath_);
      break;
    case PstOpenResult::kIndexError:
      LogText("index error");
      break;
    case PstOpenResult::kNoRoot:
      LogText("Could not get root record\n");
      break;
    case PstOpenResult::kNoTopOfFolders:
      LogText("Top of folders record not found. Cannot continue\n");
      break;
  }
  return nullptr;
}

void OutlookXtractor::AddFolders(FolderNode& fileNode) {
  const std::unique_ptr<PstFile> file = OpenPst();
  if (!file) return;
  AddFolderLevel(*file, file->TopFolderEntries(), fileNode, 1);
}

void OutlookXtractor::AddFolderLevel(PstFile& file, const std::vector<PstEntry>& entries, FolderNode& node,
                                     int depth) {
  if (depth > kMaxFolderDepth) {
    LogText("folders nested deeper than " + std::to_string(kMaxFolderDepth) + " levels are not shown");
    return;
  }
  for (const PstEntry& entry : entries) {
    if (!entry.hasDescriptor) continue;
    const std::optional<PstItem> item = file.ParseItem(entry, false);
    if (!item || !item->isFolder) continue;
    FolderNode& child = node.AddChild(item->displayName.value_or(""), static_cast<int64_t>(entry.id));
    if (entry.hasChildren) AddFolderLevel(file, file.ChildEntries(entry), child, depth + 1);
  }
}

std::optional<PstEntry> OutlookXtractor::FindFolder(PstFile& file, const FolderNode& node) {
  const int64_t data = node.Data();
  if (data < 0) return std::nullopt;
  const uint64_t id = static_cast<uint64_t>(data);
  // Breadth first through the entries that have entries below them, level
  // by level down to the deepest level shown.
  std::vector<PstEntry> level = file.TopFolderEntries();
  for (int depth = 1; depth <= kMaxFolderDepth && !level.empty(); ++depth) {
    std::vector<PstEntry> next;
    for (const PstEntry& entry : level) {
      if (entry.id == id && entry.hasDescriptor) {
        const std::optional<PstItem> item = file.ParseItem(entry, false);
        if (item && item->isFolder) return entry;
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

template <typename Visit>
void OutlookXtractor::ForEachMessage(PstFile& file, const PstEntry& folder, Visit visit) {
  int number = 0;
  for (const PstEntry& entry : file.ChildEntries(folder)) {
    if (!entry.hasDescriptor) continue;
    const std::optional<PstItem> item = file.ParseItem(entry, false);
    if (!item || !item->isEmail || (item->type != PstItem::kNote && item->type != PstItem::kReport)) continue;
    if (!visit(entry, *item, number++)) return;
  }
}

std::string CtimeText(uint64_t filetime) {
  constexpr uint64_t kTicksPerSecond = 10000000;
  constexpr int64_t kUnixEpochSeconds = 11644473600;
  const time_t seconds = static_cast<time_t>(static_cast<int64_t>(filetime / kTicksPerSecond) - kUnixEpochSeconds);
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return {};
  char text[64];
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
  if (!node) return;
  const std::unique_ptr<PstFile> file = OpenPst();
  if (!file) return;
  const std::optional<PstEntry> folder = FindFolder(*file, *node);
  if (!folder) return;
  ForEachMessage(*file, *folder, [&](const PstEntry&, const PstItem& item, int) {
    list.AddRow(Row(item));
    return true;
  });
}

void OutlookXtractor::ReadMail(Mail& mail, FolderNode* node, int index) {
  if (!node || index < 0) return;
  const std::unique_ptr<PstFile> file = OpenPst();
  if (!file) return;
  const std::optional<PstEntry> folder = FindFolder(*file, *node);
  if (!folder) return;
  std::optional<PstEntry> found;
  ForEachMessage(*file, *folder, [&](const PstEntry& entry, const PstItem&, int number) {
    if (number != index) return true;
    found = entry;
    return false;
  });
  if (!found) return;
  const std::optional<PstItem> item = file->ParseItem(*found, true);
  if (!item) return;
  if (item->transportHeader) mail.rawMessage = *item->transportHeader;
  if (item->compressedRtf) {
    LogText("RTF compressed: ");
    mail.rtfBody = file->DecompressRtf(*item->compressedRtf).value_or("");
  } else if (item->htmlBody) {
    LogText("HTML: ");
    mail.htmlBody = *item->htmlBody;
  } else if (item->plainBody) {
    LogText("Plain text: ");
    mail.textBody = *item->plainBody;
  }
  for (const PstAttachment& attachment : item->attachments) {
    const std::string& name = attachment.longName.empty() ? attachment.shortName : attachment.longName;
    mail.attachments.emplace_back(name, attachment.data);
  }
}
