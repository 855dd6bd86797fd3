/*
 * Loads the fixed-size header once, so that later lookups need no stream.
 */
#include "postvane/stores/dbxfileheader.h"

#include "postvane/stores/dbxbytes.h"
#include "postvane/stores/dbxexception.h"

DbxFileHeader::DbxFileHeader(ByteSource& stream) { readFileHeader(stream); }

void DbxFileHeader::readFileHeader(ByteSource& stream) {
  uint8_t raw[kEntries * 4];
  stream.Seek(0);
  if (!stream.ReadExact(raw, sizeof raw)) throw DbxException("Error reading object from input stream !");
  // Entry i comes from the four bytes at 4 * i: entry 57 from bytes 228 to 231.
  for (uint32_t i = 0; i < kEntries; ++i) entries_[i] = DbxU32(raw + 4 * i);
}

uint32_t DbxFileHeader::GetEntry(uint32_t index) const {
  if (index >= kEntries) throw DbxException("Wrong index !");
  return entries_[index];
}
