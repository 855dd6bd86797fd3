// What the Outlook reader needs of a PST library: the top folders of a file,
// the entries of a folder, and one item's fields, bodies and attachments. The
// libpst backend is the real one; tests use a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An entry of a PST file's item tree. The handle means something only to the
// PstFile that gave it, while that file is open.
struct PstEntry {
  uint64_t handle = 0;
  bool hasDescriptor = false;  // an entry without one has no item to parse
  uint64_t id = 0;             // the entry's descriptor id, unique in its file
  bool hasChildren = false;    // entries lie below it
};

struct PstItem;

struct PstAttachment {
  std::string longName;   // the long file name; empty when absent
  std::string shortName;  // the 8.3 file name; empty when absent
  std::vector<uint8_t> data;
  // An attached message (an Outlook item stored inside the item) parsed with
  // its content; data is then empty. Nothing for an attached file.
  std::shared_ptr<const PstItem> embedded;
};

// One parsed item; every text is UTF-8.
struct PstItem {
  // Item types of a message: a note (an e-mail) and a report.
  static constexpr int kNote = 1;
  static constexpr int kReport = 14;

  int type = 0;
  bool isFolder = false;  // the item has a folder part
  bool isEmail = false;   // the item has an e-mail part
  std::optional<std::string> displayName;
  std::optional<std::string> subject;
  std::optional<std::string> senderName;
  std::optional<std::string> senderAddress;
  std::optional<std::string> sentTo;
  std::optional<uint64_t> arrivalTime;  // a FILETIME
  bool hasAttachments = false;
  // Filled only when the item was parsed with its content:
  std::optional<std::string> transportHeader;
  std::optional<std::string> compressedRtf;  // the LZFu-compressed RTF body
  std::optional<std::string> htmlBody;
  std::optional<std::string> plainBody;
  std::vector<PstAttachment> attachments;
  // Filled only when the item was parsed with its content, for a message
  // written out without a transport header: the copy recipients and the
  // time it was sent (a FILETIME).
  std::optional<std::string> ccTo;
  std::optional<uint64_t> sentTime;
};

// One open PST file; closed when destroyed.
class PstFile {
 public:
  virtual ~PstFile() = default;
  // The entries below the top of folders, in order.
  virtual std::vector<PstEntry> TopFolderEntries() = 0;
  // The entries below entry, in order.
  virtual std::vector<PstEntry> ChildEntries(const PstEntry& entry) = 0;
  // The folder entries that lie outside the tree below the file's root:
  // their parent is missing, is the folder itself or one below it.
  virtual std::vector<PstEntry> StrayEntries() { return {}; }
  // The item of entry; with content also its transport header, bodies and
  // attachments with their data. Nothing when the entry has no item or it
  // cannot be read.
  virtual std::optional<PstItem> ParseItem(const PstEntry& entry, bool withContent) = 0;
  // The RTF text of an LZFu-compressed RTF body; nothing when it does not
  // decompress.
  virtual std::optional<std::string> DecompressRtf(const std::string& compressed) = 0;
  // Why reading stopped: empty while the file reads; otherwise a text such
  // as "the PST library stopped with signal 11", and every later call gives
  // nothing.
  virtual std::string Failure() const { return {}; }
};

// How opening a PST file ended.
// kDamaged: the library stopped while it read the file (see
// PstFile::Failure); file then holds the failed file.
enum class PstOpenResult { kOk, kCannotOpen, kIndexError, kNoRoot, kNoTopOfFolders, kDamaged };

class PstBackend {
 public:
  virtual ~PstBackend() = default;
  // Opens path read-only, loads its index and extended attributes and finds
  // its top of folders. On success file holds the open file.
  virtual PstOpenResult Open(const std::string& path, std::unique_ptr<PstFile>& file) = 0;
};

// The backend over libpst, in this process.
std::unique_ptr<PstBackend> MakeLibPstBackend();

// Runs backend in a child process, one per opened file, with bounded memory
// and processor time: a store that crashes or exhausts the library ends the
// child, and the file reports the failure (PstFile::Failure) instead.
std::unique_ptr<PstBackend> MakeIsolatedPstBackend(std::unique_ptr<PstBackend> backend);
