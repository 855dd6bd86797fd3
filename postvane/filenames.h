// Safe file names for attachments: a name taken from a message must never
// lead outside the folder it is written to or hide what it is.
#pragma once

#include <string>
#include <string_view>

// The name an attachment is written under: the name in UTF-8 (a name that
// is not UTF-8 is read as Windows-1252), reduced to its last component
// (everything up to the last "\", "/" or ":" dropped), without control and
// bidirectional formatting characters, with leading dots made "_" so that it
// is not a hidden file, and cut to 255 bytes keeping a short extension. An
// empty name, "." and ".." give "attachment".
std::string SafeAttachmentName(std::string_view name);
