/*
 * Lists a text store and later cuts single messages out of it by byte range. ListMails runs the
 * subclass's Scan and keeps the spans with a stamp of the file; ReadMail gets the open store,
 * looks up the span, evens out the line ends and hands the text to ParseMail. The kept spans count
 * only while path and stamp still match; otherwise the store is scanned again.
 */
#include "postvane/stores/textstorextractor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "postvane/activitylog.h"
#include "postvane/charsets.h"
#include "postvane/stores/bytesource.h"
#include "postvane/stores/storelines.h"

// Device and inode tell apart a file put in place of another with the same size and time.
bool TextStoreXtractor::FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

TextStoreXtractor::FileStamp TextStoreXtractor::StampOf(const struct stat& status) {
  return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

std::optional<TextStoreXtractor::FileStamp> TextStoreXtractor::StampOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

void TextStoreXtractor::ListMails(FolderNode* /*node*/, MessageList& list) {
  list.Clear();
  spans_.clear();
  // Dropped first, so that a failed open or a file changed during the scan leaves no stamp, and
  // FindSpan does not use the spans.
  listedStamp_.reset();
  FileByteSource source(mailFilePath_);
  if (!source.IsOpen()) return;
  // Stamped before the scan, because a stamp taken only afterwards would hide a change made
  // meanwhile.
  const FileStamp before = StampOf(source.Status());
  Scan(source, [&](const MessageRow& row, const MailSpan& span) {
    spans_.push_back(span);
    list.AddRow(row);
    return true;
  });
  spans_.shrink_to_fit();
  // A file that changed while it was read is scanned again by ReadMail.
  if (before == StampOf(mailFilePath_)) {
    listedPath_ = mailFilePath_;
    listedStamp_ = before;
  }
}

// The index must not be negative, which ReadMail checks. Spans found by scanning here are not
// kept, so each read scans anew until ListMails has run again.
std::optional<MailSpan> TextStoreXtractor::FindSpan(FileByteSource& source, int index) {
  const size_t wanted = static_cast<size_t>(index);
  if (listedStamp_ && listedPath_ == mailFilePath_ && listedStamp_ == StampOf(source.Status()))
    return wanted < spans_.size() ? std::optional<MailSpan>(spans_[wanted]) : std::nullopt;
  std::optional<MailSpan> result;
  size_t number = 0;
  Scan(source, [&](const MessageRow& /*row*/, const MailSpan& span) {
    // For index 2 the first two messages pass, and the third stores its span and ends the scan.
    if (number++ != wanted) return true;
    result = span;
    return false;
  });
  return result;
}

// The pointer stays owned by open_ and is valid until a later call replaces the file.
FileByteSource* TextStoreXtractor::OpenStore() {
  if (open_ && openPath_ == mailFilePath_) {
    const std::optional<FileStamp> now = StampOf(mailFilePath_);
    // The path may by now name another file than the open one, so the two stamps are compared.
    if (now && *now == StampOf(open_->Status())) return open_.get();
  }
  open_.reset();
  auto source = std::make_unique<FileByteSource>(mailFilePath_);
  if (!source->IsOpen()) return nullptr;
  openPath_ = mailFilePath_;
  open_ = std::move(source);
  return open_.get();
}

void TextStoreXtractor::ReadMail(Mail& mail, FolderNode* /*node*/, int index) {
  if (index < 0) return;
  FileByteSource* store = OpenStore();
  if (!store) return;
  FileByteSource& source = *store;
  const std::optional<MailSpan> span = FindSpan(source, index);
  if (!span) return;
  // Checked on the span, before MessageText allocates a buffer of that size; a message of exactly
  // the limit still passes.
  if (span->length > kMaxMessageBytes) {
    LogText("message " + std::to_string(index + 1) + " of " + mailFilePath_ + " is too large (" +
            std::to_string(span->length) + " bytes); not shown");
    return;
  }
  ParseMail(MessageText(source, *span), mail, index);
}

std::string TextStoreXtractor::MessageText(ByteSource& source, const MailSpan& span) {
  const uint64_t size = source.Size();
  if (span.offset >= size) return {};
  // Cuts the span at the end of the source: offset 900 and length 200 in 1000 bytes leave 100. The
  // check above keeps the subtraction from wrapping.
  const uint64_t length = std::min(span.length, size - span.offset);
  // Read into memory that is not cleared first: every byte used is read.
  const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(length));
  source.Seek(span.offset);
  const std::string_view raw(buffer.get(), source.Read(buffer.get(), static_cast<size_t>(length)));
  std::string text;
  text.reserve(raw.size() + raw.size() / 32 + 2);
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t lf = raw.find('\n', pos);
    const size_t end = lf == std::string::npos ? raw.size() : lf;
    // Copies the runs between CRs, so a CR inside a line goes too: "a\rb\r\n" becomes "ab\r\n".
    for (size_t i = pos; i < end;) {
      const void* cr = std::memchr(raw.data() + i, '\r', end - i);
      const size_t stop = cr ? static_cast<size_t>(static_cast<const char*>(cr) - raw.data()) : end;
      text.append(raw.data() + i, stop - i);
      i = stop + 1;
    }
    // A last line without LF gets a line end as well, while text ending in LF gains no extra blank
    // line.
    text.append("\r\n");
    pos = end + 1;
  }
  return text;
}

MessageRow TextStoreXtractor::DecodedRow(const TextStoreHeaders& headers, Recipient recipient) {
  MessageRow row;
  std::string toName;
  row.subject = headers.subject();
  DecodeFieldValue("Subject", row.subject);
  // Split before decoding, since a decoded name could hold a "<" of its own.
  SplitOrWhole(headers.from(), TextStoreHeaders::kShortValue, row.from, row.email);
  DecodeFieldValue("Sender", row.from);
  DecodeFieldValue("From", row.email);
  if (recipient == Recipient::kWholeValue) {
    row.to = Capped(headers.to(), TextStoreHeaders::kShortValue);
  } else {
    SplitOrWhole(headers.to(), TextStoreHeaders::kShortValue, toName, row.to);
  }
  DecodeFieldValue("To", row.to);
  row.date = UndeclaredToUtf8(headers.date());
  return row;
}
