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
    return Convert(item.get(), withContent, 0);
  }

  std::vector<PstEntry> StrayEntries() override {
    // The library keeps every entry whose parent it did not find in the
    // list of top entries, beside the root and the folders above the top of
    // folders.
    std::unordered_set<const pst_desc_tree*> above;
    for (const pst_desc_tree* n = top_; n && above.insert(n).second; n = n->parent) {
    }
    std::vector<PstEntry> entries;
    std::unordered_set<const pst_desc_tree*> seen;
    for (pst_desc_tree* n = pf_.d_head; n && seen.insert(n).second; n = n->next)
      if ((n->d_id & kNodeTypeMask) == kNormalFolderType && !above.count(n)) entries.push_back(EntryOf(n));
    return entries;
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
  // The low bits of a node id give the node's kind; a folder that holds
  // messages is of kind 2 (tables and internal nodes of other kinds also
  // sit at the top of the library's tree).
  static constexpr uint64_t kNodeTypeMask = 0x1f;
  static constexpr uint64_t kNormalFolderType = 0x02;

  // Attached messages inside attached messages are read down to this
  // level; deeper ones are left out.
  static constexpr int kMaxEmbeddedDepth = 8;

  static pst_desc_tree* Node(const PstEntry& entry) { return reinterpret_cast<pst_desc_tree*>(entry.handle); }

  static PstEntry EntryOf(pst_desc_tree* n) {
    return PstEntry{reinterpret_cast<uint64_t>(n), n->desc != nullptr, n->d_id, n->child != nullptr};
  }

  static std::optional<uint64_t> FileTime(const FILETIME* time) {
    if (!time) return std::nullopt;
    return uint64_t{time->dwHighDateTime} << 32 | time->dwLowDateTime;
  }

  PstItem Convert(pst_item* item, bool withContent, int depth) {
    PstItem out;
    out.type = item->type;
    out.isFolder = item->folder != nullptr;
    out.isEmail = item->email != nullptr;
    out.displayName = Text(item, item->file_as);
    out.subject = Text(item, item->subject);
    out.hasAttachments = HasAttachment(item->attach);
    if (pst_item_email* email = item->email) {
      out.senderName = Text(item, email->outlook_sender_name);
      out.senderAddress = Text(item, email->sender_address);
      out.sentTo = Text(item, email->sentto_address);
      out.arrivalTime = FileTime(email->arrival_date);
      if (withContent) {
        out.transportHeader = Text(item, email->header);
        out.compressedRtf = Bytes(email->rtf_compressed);
        out.htmlBody = Text(item, email->htmlbody);
        out.plainBody = Text(item, item->body);
        out.ccTo = Text(item, email->cc_address);
        out.sentTime = FileTime(email->sent_date);
      }
    }
    if (!withContent) return out;
    std::unordered_set<const pst_item_attach*> seen;
    for (pst_item_attach* a = item->attach; a && seen.insert(a).second; a = a->next) {
      if (!HoldsAttachment(*a)) continue;
      PstAttachment attachment;
      attachment.longName = Text(item, a->filename2).value_or("");
      attachment.shortName = Text(item, a->filename1).value_or("");
      if (a->method == PST_ATTACH_EMBEDDED && !a->data.data) {
        if (depth < kMaxEmbeddedDepth) attachment.embedded = Embedded(*a, depth + 1);
        // An attached message that does not parse keeps its stored bytes.
        if (attachment.embedded) {
          out.attachments.push_back(std::move(attachment));
          continue;
        }
      }
      if (a->data.data) {
        attachment.data.assign(a->data.data, a->data.data + a->data.size);
      } else {
        const pst_binary loaded = pst_attach_to_mem(&pf_, a);
        std::unique_ptr<char, MallocDeleter> owner(loaded.data);
        if (loaded.data) attachment.data.assign(loaded.data, loaded.data + loaded.size);
      }
      out.attachments.push_back(std::move(attachment));
    }
    return out;
  }

  // The message an attachment holds, parsed with its content; nothing when
  // it cannot be read or is no message.
  std::shared_ptr<const PstItem> Embedded(const pst_item_attach& a, int depth) {
    pst_index_ll* block = pst_getID(&pf_, a.i_id);
    if (!block) return nullptr;
    pst_desc_tree desc;
    std::memset(&desc, 0, sizeof desc);
    desc.desc = block;
    ItemPtr item(pst_parse_item(&pf_, &desc, a.id2_head));
    if (!item || !item->email) return nullptr;
    return std::make_shared<const PstItem>(Convert(item.get(), true, depth));
  }

  // The entries below node in order; a sibling chain that comes back to an
  // entry already seen ends there.
  static std::vector<PstEntry> Children(pst_desc_tree* node) {
    std::vector<PstEntry> entries;
    if (!node) return entries;
    std::unordered_set<const pst_desc_tree*> seen;
    for (pst_desc_tree* child = node->child; child && seen.insert(child).second; child = child->next)
      entries.push_back(EntryOf(child));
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
