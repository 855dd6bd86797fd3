// A PST backend that runs another one in a child process. The child opens
// the file and answers requests over a socket pair; when the library in it
// crashes, loops past its processor time or asks for more memory than it
// may have, only the child ends, and the parent's file reports why.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "postvane/stores/pstbackend.h"

namespace {

// Limits of the child: the memory it may map beyond what it had at the
// fork, and its processor time.
constexpr rlim_t kChildExtraMemory = rlim_t{1} << 30;
constexpr rlim_t kChildCpuSeconds = 60;
// The largest reply taken from the child.
constexpr uint64_t kMaxReplyBytes = uint64_t{2} << 30;
// Attached messages are carried down to this level.
constexpr int kMaxItemDepth = 16;
// The exit status of a child that the library's own exit() ended.
constexpr int kLibraryExitStatus = 70;

enum class Request : uint8_t { kTopFolders = 1, kChildren, kStrays, kParse, kDecompress };

// Builds a message.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
  }
  void Bytes(const void* data, size_t size) {
    U64(size);
    out_.append(static_cast<const char*>(data), size);
  }
  void Text(const std::string& s) { Bytes(s.data(), s.size()); }
  void OptText(const std::optional<std::string>& s) {
    U8(s ? 1 : 0);
    if (s) Text(*s);
  }
  void OptU64(const std::optional<uint64_t>& v) {
    U8(v ? 1 : 0);
    if (v) U64(*v);
  }
  void Entry(const PstEntry& e) {
    U64(e.handle);
    U8(e.hasDescriptor);
    U64(e.id);
    U8(e.hasChildren);
  }
  void Entries(const std::vector<PstEntry>& entries) {
    U64(entries.size());
    for (const PstEntry& e : entries) Entry(e);
  }
  void Item(const PstItem& item) {
    U64(static_cast<uint64_t>(static_cast<int64_t>(item.type)));
    U8(item.isFolder);
    U8(item.isEmail);
    OptText(item.displayName);
    OptText(item.subject);
    OptText(item.senderName);
    OptText(item.senderAddress);
    OptText(item.sentTo);
    OptU64(item.arrivalTime);
    U8(item.hasAttachments);
    OptText(item.transportHeader);
    OptText(item.compressedRtf);
    OptText(item.htmlBody);
    OptText(item.plainBody);
    OptText(item.ccTo);
    OptU64(item.sentTime);
    U64(item.attachments.size());
    for (const PstAttachment& a : item.attachments) {
      Text(a.longName);
      Text(a.shortName);
      Bytes(a.data.data(), a.data.size());
      U8(a.embedded ? 1 : 0);
      if (a.embedded) Item(*a.embedded);
    }
  }
  std::string& Out() { return out_; }

 private:
  std::string out_;
};

// Reads a message; every read past its end fails the reader, and a failed
// reader gives zeros and empty texts.
class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  bool Ok() const { return ok_; }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<uint8_t>(in_[pos_++])} << (8 * i);
    return v;
  }
  std::string Text() {
    const uint64_t size = U64();
    if (!Need(size)) return {};
    std::string s = in_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  std::optional<std::string> OptText() {
    if (!U8()) return std::nullopt;
    return Text();
  }
  std::optional<uint64_t> OptU64() {
    if (!U8()) return std::nullopt;
    return U64();
  }
  PstEntry Entry() {
    PstEntry e;
    e.handle = U64();
    e.hasDescriptor = U8() != 0;
    e.id = U64();
    e.hasChildren = U8() != 0;
    return e;
  }
  std::vector<PstEntry> Entries() {
    std::vector<PstEntry> entries;
    // Each entry takes 18 bytes of the message.
    const uint64_t count = U64();
    if (count > (in_.size() - pos_) / 18) ok_ = false;
    if (!ok_) return entries;
    for (uint64_t i = 0; i < count && ok_; ++i) entries.push_back(Entry());
    return entries;
  }
  PstItem Item(int depth = 0) {
    PstItem item;
    item.type = static_cast<int>(static_cast<int64_t>(U64()));
    item.isFolder = U8() != 0;
    item.isEmail = U8() != 0;
    item.displayName = OptText();
    item.subject = OptText();
    item.senderName = OptText();
    item.senderAddress = OptText();
    item.sentTo = OptText();
    item.arrivalTime = OptU64();
    item.hasAttachments = U8() != 0;
    item.transportHeader = OptText();
    item.compressedRtf = OptText();
    item.htmlBody = OptText();
    item.plainBody = OptText();
    item.ccTo = OptText();
    item.sentTime = OptU64();
    const uint64_t count = U64();
    for (uint64_t i = 0; i < count && ok_; ++i) {
      PstAttachment a;
      a.longName = Text();
      a.shortName = Text();
      const std::string data = Text();
      a.data.assign(data.begin(), data.end());
      if (U8()) {
        if (depth >= kMaxItemDepth) {
          ok_ = false;
          break;
        }
        a.embedded = std::make_shared<const PstItem>(Item(depth + 1));
      }
      item.attachments.push_back(std::move(a));
    }
    return item;
  }

 private:
  bool Need(uint64_t n) {
    if (!ok_ || n > in_.size() - pos_) ok_ = false;
    return ok_;
  }
  const std::string& in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Sends one message: its length, then its bytes. False when the peer is
// gone.
bool SendMessage(int fd, const std::string& message) {
  std::string framed;
  for (int i = 0; i < 8; ++i) framed.push_back(static_cast<char>(uint64_t{message.size()} >> (8 * i)));
  framed += message;
  size_t done = 0;
  while (done < framed.size()) {
    const ssize_t n = send(fd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveBytes(int fd, char* to, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = recv(fd, to + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Receives one message of at most kMaxReplyBytes; nothing when the peer is
// gone or the length is out of bounds.
std::optional<std::string> ReceiveMessage(int fd) {
  char head[8];
  if (!ReceiveBytes(fd, head, sizeof head)) return std::nullopt;
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= uint64_t{static_cast<uint8_t>(head[i])} << (8 * i);
  if (size > kMaxReplyBytes) return std::nullopt;
  std::string message(size, '\0');
  if (!ReceiveBytes(fd, message.data(), message.size())) return std::nullopt;
  return message;
}

// The bytes of address space the process has mapped; 0 when unknown.
rlim_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
  }
  return 0;
}

void LeaveAtExit() { _exit(kLibraryExitStatus); }

}  // namespace

// Present in sanitizer builds: a sanitizer's report in the child must not
// run the death callback a fuzzer installed for its own process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// Readies the child: faults end it quietly (the parent's handlers, of a
// sanitizer or of a fuzzer, must not report them as its own), its memory
// and processor time are bounded, it writes no core, and a library that
// calls exit() leaves without running the parent's exit handlers.
void PrepareChild(rlim_t mapped) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU, SIGPIPE}) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const rlimit cpu{kChildCpuSeconds, kChildCpuSeconds + 5};
  setrlimit(RLIMIT_CPU, &cpu);
  if (mapped) {
    const rlimit memory{mapped + kChildExtraMemory, mapped + kChildExtraMemory};
    setrlimit(RLIMIT_AS, &memory);
  }
  std::atexit(LeaveAtExit);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
}

// Serves one file in the child until the parent closes the socket.
[[noreturn]] void Serve(int fd, PstBackend& backend, const std::string& path) {
  std::unique_ptr<PstFile> file;
  const PstOpenResult result = backend.Open(path, file);
  Writer opened;
  opened.U8(static_cast<uint8_t>(result));
  if (!SendMessage(fd, opened.Out()) || !file) _exit(0);
  for (;;) {
    const std::optional<std::string> request = ReceiveMessage(fd);
    if (!request) _exit(0);
    Reader in(*request);
    Writer out;
    switch (static_cast<Request>(in.U8())) {
      case Request::kTopFolders:
        out.Entries(file->TopFolderEntries());
        break;
      case Request::kChildren:
        out.Entries(file->ChildEntries(in.Entry()));
        break;
      case Request::kStrays:
        out.Entries(file->StrayEntries());
        break;
      case Request::kParse: {
        const PstEntry entry = in.Entry();
        const bool withContent = in.U8() != 0;
        const std::optional<PstItem> item = file->ParseItem(entry, withContent);
        out.U8(item ? 1 : 0);
        if (item) out.Item(*item);
        break;
      }
      case Request::kDecompress: {
        const std::optional<std::string> rtf = file->DecompressRtf(in.Text());
        out.OptText(rtf);
        break;
      }
    }
    if (!SendMessage(fd, out.Out())) _exit(0);
  }
}

// The parent's side of one file served by a child.
class IsolatedPstFile : public PstFile {
 public:
  IsolatedPstFile(int fd, pid_t child) : fd_(fd), child_(child) {}
  ~IsolatedPstFile() override {
    close(fd_);
    Reap();
  }
  IsolatedPstFile(const IsolatedPstFile&) = delete;
  IsolatedPstFile& operator=(const IsolatedPstFile&) = delete;

  // The result of the child's open; kDamaged when the child ended first.
  PstOpenResult OpenResult() {
    const std::optional<std::string> reply = ReceiveMessage(fd_);
    if (!reply || reply->size() != 1 || static_cast<uint8_t>((*reply)[0]) > static_cast<uint8_t>(PstOpenResult::kDamaged)) {
      Fail();
      return PstOpenResult::kDamaged;
    }
    return static_cast<PstOpenResult>((*reply)[0]);
  }

  std::vector<PstEntry> TopFolderEntries() override { return EntriesOf(Request::kTopFolders, nullptr); }
  std::vector<PstEntry> ChildEntries(const PstEntry& entry) override { return EntriesOf(Request::kChildren, &entry); }
  std::vector<PstEntry> StrayEntries() override { return EntriesOf(Request::kStrays, nullptr); }

  std::optional<PstItem> ParseItem(const PstEntry& entry, bool withContent) override {
    Writer request;
    request.U8(static_cast<uint8_t>(Request::kParse));
    request.Entry(entry);
    request.U8(withContent);
    const std::optional<std::string> reply = Ask(request.Out());
    if (!reply) return std::nullopt;
    Reader in(*reply);
    std::optional<PstItem> item;
    if (in.U8()) item = in.Item();
    if (!in.Ok()) return Fail(), std::nullopt;
    return item;
  }

  std::optional<std::string> DecompressRtf(const std::string& compressed) override {
    Writer request;
    request.U8(static_cast<uint8_t>(Request::kDecompress));
    request.Text(compressed);
    const std::optional<std::string> reply = Ask(request.Out());
    if (!reply) return std::nullopt;
    Reader in(*reply);
    std::optional<std::string> rtf = in.OptText();
    if (!in.Ok()) return Fail(), std::nullopt;
    return rtf;
  }

  std::string Failure() const override { return failure_; }

 private:
  std::vector<PstEntry> EntriesOf(Request kind, const PstEntry* entry) {
    Writer request;
    request.U8(static_cast<uint8_t>(kind));
    if (entry) request.Entry(*entry);
    const std::optional<std::string> reply = Ask(request.Out());
    if (!reply) return {};
    Reader in(*reply);
    std::vector<PstEntry> entries = in.Entries();
    if (!in.Ok()) return Fail(), std::vector<PstEntry>{};
    return entries;
  }

  std::optional<std::string> Ask(const std::string& request) {
    if (!failure_.empty()) return std::nullopt;
    std::optional<std::string> reply;
    if (SendMessage(fd_, request)) reply = ReceiveMessage(fd_);
    if (!reply) Fail();
    return reply;
  }

  // Ends the child and notes how it ended.
  void Fail() {
    if (!failure_.empty()) return;
    shutdown(fd_, SHUT_RDWR);
    const int status = Reap();
    if (status >= 0 && WIFSIGNALED(status)) {
      const int sig = WTERMSIG(status);
      failure_ = sig == SIGXCPU || sig == SIGKILL ? "the PST library ran out of time (signal " + std::to_string(sig) + ")"
                                                  : "the PST library stopped with signal " + std::to_string(sig);
    } else if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kLibraryExitStatus) {
      failure_ = "the PST library gave up (out of memory or an unreadable structure)";
    } else {
      failure_ = "the PST library stopped answering";
    }
  }

  // Waits for the child once; its status, -1 when it was reaped before.
  int Reap() {
    if (child_ <= 0) return -1;
    int status = 0;
    // A child still reading when the parent gives up is ended.
    if (waitpid(child_, &status, WNOHANG) == 0) {
      kill(child_, SIGKILL);
      while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    child_ = -1;
    return status;
  }

  int fd_;
  pid_t child_;
  std::string failure_;
};

class IsolatedPstBackend : public PstBackend {
 public:
  explicit IsolatedPstBackend(std::unique_ptr<PstBackend> backend) : backend_(std::move(backend)) {}

  PstOpenResult Open(const std::string& path, std::unique_ptr<PstFile>& file) override {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return PstOpenResult::kCannotOpen;
    const rlim_t mapped = MappedBytes();
    // Buffered output would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
      close(fds[0]);
      close(fds[1]);
      return PstOpenResult::kCannotOpen;
    }
    if (child == 0) {
      close(fds[0]);
      PrepareChild(mapped);
      // Nothing may unwind out of the child into the caller's code (an
      // allocation that fails throws).
      try {
        Serve(fds[1], *backend_, path);
      } catch (...) {
      }
      _exit(kLibraryExitStatus);
    }
    close(fds[1]);
    auto opened = std::make_unique<IsolatedPstFile>(fds[0], child);
    const PstOpenResult result = opened->OpenResult();
    if (result == PstOpenResult::kOk || result == PstOpenResult::kDamaged) file = std::move(opened);
    return result;
  }

 private:
  std::unique_ptr<PstBackend> backend_;
};

}  // namespace

std::unique_ptr<PstBackend> MakeIsolatedPstBackend(std::unique_ptr<PstBackend> backend) {
  return std::make_unique<IsolatedPstBackend>(std::move(backend));
}
