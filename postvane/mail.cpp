/*
 * Writes attachments and HTML bodies to disk and hands attachments to the desktop's opener. The
 * constructor makes an attachment's name safe once, and both write paths rely on that when they
 * combine it with a folder. Failures are logged here and also returned, so a caller has only to
 * react to the result.
 */
#include "postvane/mail.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "postvane/activitylog.h"
#include "postvane/filenames.h"
#include "postvane/files.h"
#include "postvane/launcher.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool WriteOrLog(const std::string& path, std::string_view bytes) {
  if (WriteWholeFile(path, bytes)) return true;
  LogText("error writing to file: " + path);
  return false;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
// ASCII.
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

Attachment::Attachment(const std::string& fileName, std::vector<uint8_t> data)
    : fileName_(SafeAttachmentName(fileName)), data_(std::move(data)) {}

FolderWrite Attachment::SaveAttachment(const std::string& folder, bool replace) const {
  const FolderWrite result = WriteFileInFolder(
      folder, fileName_, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()), replace);
  // kExists is not logged: it is an ordinary answer, which the caller can follow with a second
  // call that sets replace.
  if (result == FolderWrite::kFailed) LogText("error writing to file: " + JoinPath(folder, fileName_));
  return result;
}

bool Attachment::OpenAttachment(const Launcher& launcher, PrivateTempFolder& tempFolder) const {
  const std::optional<std::string> folder = tempFolder.NewSubfolder();
  if (!folder) {
    LogText("cannot get temp path");
    return false;
  }
  const std::string path = *folder + "/" + fileName_;
  // The file is created relative to this descriptor, so it lands in the folder opened here even if
  // the path is changed meanwhile. Mode 0600 keeps other users from reading it.
  const int dirFd = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool written =
      dirFd >= 0 &&
      WriteNewFileAt(dirFd, fileName_,
                     std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()), 0600);
  if (dirFd >= 0) close(dirFd);
  if (!written) {
    LogText("error writing to file: " + path);
    return false;
  }
  // The file must be complete by now, and it stays in place afterwards, because Start returns
  // while the opener may still be reading it.
  if (!launcher.Start({"xdg-open", path})) {
    LogText("cannot start xdg-open for " + path);
    return false;
  }
  return true;
}

bool Attachment::OpenAttachment() const { return OpenAttachment(DefaultLauncher(), DefaultTempFolder()); }

bool Mail::SaveHtmlBody(const std::string& path) const {
  // A Shift_JIS body must stay without the mark, which would declare it UTF-8. ASCII text needs
  // none, and a body that already begins with the mark does not get a second one.
  const bool addBom = htmlCharset == kDefaultCharset && !IsAscii(htmlBody) &&
                      std::string_view(htmlBody).substr(0, kUtf8Bom.size()) != kUtf8Bom;
  if (!addBom) return WriteOrLog(path, htmlBody);
  std::string bytes(kUtf8Bom);
  bytes += htmlBody;
  return WriteOrLog(path, bytes);
}
