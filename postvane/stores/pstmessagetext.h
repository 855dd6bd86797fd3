// An Outlook item written out as an Internet message (RFC 822 with MIME), so
// that an attached message of a PST file saves as a file a mail program
// opens: its header fields, its bodies and its own attachments, attached
// messages inside it as message/rfc822 parts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "postvane/stores/pstbackend.h"

// Turns a compressed RTF body into RTF text; nothing when it does not
// decompress.
using RtfDecompressor = std::function<std::optional<std::string>(const std::string& compressed)>;

// The message text of item with CR LF line ends. Texts that are not plain
// ASCII are encoded (encoded words in the header, base64 in the body), so
// the text is 7-bit. A body only in compressed RTF is attached as
// "body.rtf". Attached messages nested deeper than a few levels are left
// out.
std::string PstMessageText(const PstItem& item, const RtfDecompressor& decompress);

// The file name an attached message is listed and saved under: its own name
// (long, else short), else its subject, else "message", ending in ".eml".
std::string PstMessageFileName(const PstAttachment& attachment);
