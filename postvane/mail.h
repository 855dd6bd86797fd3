// One message as postvane shows it: its texts, the character sets to show
// them in, and its attachments. The readers fill a Mail (most of them
// through ParseMailText), the main window shows it.
//
// Text encoding: every text of a Mail is UTF-8, except a text whose
// character set is kShiftJisCharset, which is Shift_JIS. headerHtml goes
// with textCharset. htmlBody comes from the message as it is: it is HTML
// from outside, and whatever shows it must not load anything it refers to
// (no file:, http:, cid: or other URLs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "postvane/files.h"

class Launcher;

// The two Windows font character sets a text can be shown in.
constexpr uint8_t kDefaultCharset = 1;
constexpr uint8_t kShiftJisCharset = 128;

// One attached file, owned by its Mail.
class Attachment {
 public:
  // Takes over the bytes; fileName becomes SafeAttachmentName(fileName).
  Attachment(const std::string& fileName, std::vector<uint8_t> data);

  // The safe name the attachment is listed and written under.
  const std::string& fileName() const { return fileName_; }
  const std::vector<uint8_t>& data() const { return data_; }
  size_t size() const { return data_.size(); }

  // Writes the bytes as the file fileName() in folder, a new file that
  // replaces nothing (see WriteFileInFolder); with replace, an existing
  // regular file of that name is rewritten. kExists leaves the file there as
  // it was; kFailed also logs "error writing to file: " + the path.
  FolderWrite SaveAttachment(const std::string& folder, bool replace = false) const;

  // Writes the attachment as a new file into a fresh folder of the private
  // temporary folder and starts "xdg-open" with its path. Returns false
  // (after an activity-log line) when no folder can be made ("cannot get
  // temp path"), the file cannot be written or the opener cannot start.
  bool OpenAttachment(const Launcher& launcher, PrivateTempFolder& tempFolder) const;
  bool OpenAttachment() const;

 private:
  std::string fileName_;
  std::vector<uint8_t> data_;
};

using AttachmentList = std::vector<Attachment>;

class Mail {
 public:
  AttachmentList attachments;
  std::string headerHtml;  // the header table, an HTML document
  std::string rawMessage;  // the message as stored
  std::string htmlBody;
  std::string textBody;
  std::string rtfBody;
  uint8_t htmlCharset = kDefaultCharset;  // of htmlBody
  uint8_t textCharset = kDefaultCharset;  // of textBody and headerHtml
  uint8_t rtfCharset = kDefaultCharset;   // of rtfBody

  // Writes htmlBody to path, creating or emptying the file; a UTF-8 body
  // with non-ASCII text gets a byte-order mark first so that browsers read
  // it as UTF-8 whatever its meta tags say. Returns true when written;
  // otherwise logs "error writing to file: " + path and returns false.
  bool SaveHtmlBody(const std::string& path) const;
};
