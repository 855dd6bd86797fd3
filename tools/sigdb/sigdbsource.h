// The readable source form of the signature database: one signature per
// line, ten tab-separated columns:
//
//   ext  pattern1  pattern2  pattern3  size  default  description  category  mime  note
//
// A pattern is OFFSET:BYTES, where BYTES are hex pairs and "quoted text"
// separated by blanks (0:FF D8 FF, 8:"WAVE", 0:89 "PNG" 0D 0A 1A 0A); "-" is
// an absent pattern (OFFSET: without bytes keeps an absent pattern's offset).
// The size rule is WIDTH@OFFSET*MULTIPLIER+ADDEND (or -ADDEND) with a
// little-endian field of 1, 2, 4 or 8 bytes, or "-". The default size is a
// number of bytes or "-". The four texts are free text without tabs; "-" is
// empty. Lines that are empty or start with "#" are comments.
//
// Formatting writes every field in one canonical form: printable runs of two
// or more characters as quoted text, other bytes as upper-case hex pairs.
#pragma once

#include <string>

#include "engine/rawscan/filesig.h"

namespace sigdbsource {

// Parses one signature line into *sig. Returns an empty text on success,
// else what is wrong with the line.
std::string ParseLine(const std::string& line, TFileSig* sig);

// The canonical source line of sig (without a line end).
std::string FormatLine(const TFileSig& sig);

// True for lines that hold no signature.
bool IsComment(const std::string& line);

}  // namespace sigdbsource
