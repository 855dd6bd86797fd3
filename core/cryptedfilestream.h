// A file stream that stores its bytes scrambled (core/scramble.h): reads give
// the plain bytes, writes store the scrambled ones. The branding settings file
// is read and written through it.
#pragma once

#include <string>

#include "core/stream.h"

class TCryptedFileStream : public TFileStream {
 public:
  // Opens path as TFileStream does; raises EStreamError on failure.
  TCryptedFileStream(const std::string& path, Mode mode) : TFileStream(path, mode) {}

  // Reads up to count bytes and returns them unscrambled; returns the count.
  int64_t Read(void* buffer, int64_t count) override;
  // Scrambles count bytes and writes them; returns how many were written.
  // The caller's buffer is left unchanged.
  int64_t Write(const void* buffer, int64_t count) override;
};
