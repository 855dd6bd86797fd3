// The PST backend over libpst.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "postvane/charsets.h"
#include "postvane/stores/pstbackend.h"

extern "C" {
#include <libpst/libpst.h>
#include <libpst/lzfu.h>
}

namespace {

// Texts of items that name no character set are read as Windows-1252.
constexpr const char* kDefaultCharset = "windows-1252";

struct ItemDeleter {
  void operator()(pst_item* item) const { pst_freeItem(item); }
};
using ItemPtr = std::unique_ptr<pst_item, ItemDeleter>;

struct MallocDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A text of item as UTF-8; nothing when the item lacks it.
std::optional<std::string> Text(pst_item* item, pst_string& s) {
  if (!s.str) return std::nullopt;
  pst_convert_utf8_null(item, &s);
  if (!s.str) return std::nullopt;
  return UndeclaredToUtf8(s.str);
}

std::optional<std::string> Bytes(const pst_binary& b) {
  if (!b.data) return std::nullopt;
  return std::string(b.data, b.size);
}

// The library's attachment list also holds filler entries (about one per
// recipient) with neither data nor an id to read them by: no attachment.
bool HoldsAttachment(const pst_item_attach& a) { return a.data.data || a.i_id != 0; }

bool HasAttachment(pst_item_attach* list) {
  std::unordered_set<const pst_item_attach*> seen;
  for (pst_item_attach* a = list; a && seen.insert(a).second; a = a->next)
    if (HoldsAttachment(*a)) return true;
  return false;
}

class LibPstFile : public PstFile {
 public:
  LibPstFile() { std::memset(&pf_, 0, sizeof pf_); }
  ~LibPstFile() override {
    if (open_) pst_close(&pf_);
  }
  LibPstFile(const LibPstFile&) = delete;
  LibPstFile& operator=(const LibPstFile&) = delete;

  PstOpenResult Open(const std::string& path) {
    if (pst_open(&pf_, path.c_str(), kDefaultCharset) != 0) return PstOpenResult::kCannotOpen;
    open_ = true;
    if (pst_load_index(&pf_) != 0) return PstOpenResult::kIndexError;
    pst_load_extended_attributes(&pf_);
    if (!pf_.d_head) return PstOpenResult::kNoRoot;
    ItemPtr root(pst_parse_item(&pf_, pf_.d_head, nullptr));
    if (!root || !root->message_store) return PstOpenResult::kNoRoot;
    top_ = pst_getTopOfFolders(&pf_, root.get());
    return top_ ? PstOpenResult::kOk : PstOpenResult::kNoTopOfFolders;
  }

  std::vector<PstEntry> TopFolderEntries() override { return Children(top_); }

  std::vector<PstEntry> ChildEntries(const PstEntry& entry) override { return Children(Node(entry)); }

  std::optional<PstItem> ParseItem(const PstEntry& entry, bool withContent) override {
    pst_desc_tree* node = Node(entry);
    if (!node || !node->desc) return std::nullopt;
    ItemPtr item(pst_parse_item(&pf_, node, nullptr));
    if (!item) return std::nullopt;
    PstItem out;
    out.type = item->type;
    out.isFolder = item->folder != nullptr;
    out.isEmail = item->email != nullptr;
    out.displayName = Text(item.get(), item->file_as);
    out.subject = Text(item.get(), item->subject);
    out.hasAttachments = HasAttachment(item->attach);
    if (pst_item_email* email = item->email) {
      out.senderName = Text(item.get(), email->outlook_sender_name);
      out.senderAddress = Text(item.get(), email->sender_address);
      out.sentTo = Text(item.get(), email->sentto_address);
      if (email->arrival_date)
        out.arrivalTime = uint64_t{email->arrival_date->dwHighDateTime} << 32 | email->arrival_date->dwLowDateTime;
      if (withContent) {
        out.transportHeader = Text(item.get(), email->header);
        out.compressedRtf = Bytes(email->rtf_compressed);
        out.htmlBody = Text(item.get(), email->htmlbody);
        out.plainBody = Text(item.get(), item->body);
      }
    }
    if (withContent) {
      std::unordered_set<const pst_item_attach*> seen;
      for (pst_item_attach* a = item->attach; a && seen.insert(a).second; a = a->next) {
        if (!HoldsAttachment(*a)) continue;
        PstAttachment attachment;
        attachment.longName = Text(item.get(), a->filename2).value_or("");
        attachment.shortName = Text(item.get(), a->filename1).value_or("");
        if (a->data.data) {
          attachment.data.assign(a->data.data, a->data.data + a->data.size);
        } else {
          const pst_binary loaded = pst_attach_to_mem(&pf_, a);
          std::unique_ptr<char, MallocDeleter> owner(loaded.data);
          if (loaded.data) attachment.data.assign(loaded.data, loaded.data + loaded.size);
        }
        out.attachments.push_back(std::move(attachment));
      }
    }
    return out;
  }

  std::optional<std::string> DecompressRtf(const std::string& compressed) override {
    size_t size = 0;
    // The library reads the buffer only.
    std::unique_ptr<char, MallocDeleter> rtf(
        pst_lzfu_decompress(const_cast<char*>(compressed.data()), static_cast<uint32_t>(compressed.size()), &size));
    if (!rtf) return std::nullopt;
    return std::string(rtf.get(), size);
  }

 private:
  static pst_desc_tree* Node(const PstEntry& entry) { return reinterpret_cast<pst_desc_tree*>(entry.handle); }

  // The entries below node in order; a sibling chain that comes back to an
  // entry already seen ends there.
  static std::vector<PstEntry> Children(pst_desc_tree* node) {
    std::vector<PstEntry> entries;
    if (!node) return entries;
    std::unordered_set<const pst_desc_tree*> seen;
    for (pst_desc_tree* child = node->child; child && seen.insert(child).second; child = child->next)
      entries.push_back(
          PstEntry{reinterpret_cast<uint64_t>(child), child->desc != nullptr, child->d_id, child->child != nullptr});
    return entries;
  }

  pst_file pf_;
  bool open_ = false;
  pst_desc_tree* top_ = nullptr;
};

class LibPstBackend : public PstBackend {
 public:
  PstOpenResult Open(const std::string& path, std::unique_ptr<PstFile>& file) override {
    auto opened = std::make_unique<LibPstFile>();
    const PstOpenResult result = opened->Open(path);
    if (result == PstOpenResult::kOk) file = std::move(opened);
    return result;
  }
};

}  // namespace

std::unique_ptr<PstBackend> MakeLibPstBackend() { return std::make_unique<LibPstBackend>(); }
