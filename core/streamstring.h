// The string records of session streams: the marker 0xAAFF (bytes FF AA), a
// 16-bit byte length n and n bytes of text. Wide strings are UTF-16LE; 8-bit
// strings are stored in CP1252 and held as UTF-8 in memory: these routines
// convert, so callers pass and get UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "core/stream.h"

constexpr uint16_t kStreamStringMarker = 0xAAFF;
// The longest text a record holds, in bytes.
constexpr uint16_t kStreamStringMaxBytes = 2048;

// Writes one record. False, with nothing written, when the text needs more
// than 2048 bytes (1024 UTF-16 units); false when the stream fails (the
// position then goes back to where the record began).
bool WriteWideStringToStream(TStream& stream, const std::u16string& text);
// The same for 8-bit text: UTF-8 in, CP1252 in the record (characters that
// CP1252 lacks become "?"), at most 2048 CP1252 bytes.
bool WriteStringToStream(TStream& stream, const std::string& text);

// Reads one record into text (which starts empty). A record of length 0
// gives an empty text; one of 1 to 2048 bytes gives its text (an odd last
// byte of a wide record is dropped); a longer one, which no writer makes, is
// skipped whole and gives an empty text. True on success. False when the
// marker is wrong or the stream ends inside the record; the stream is then
// back where it was before the call.
bool ReadWideStringFromStream(TStream& stream, std::u16string& text);
// The same for 8-bit text, converted from CP1252 to UTF-8.
bool ReadStringFromStream(TStream& stream, std::string& text);
