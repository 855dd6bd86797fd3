/*
 * Loads the whole file through TCryptedFileStream into the ini text and writes it back the same
 * way.
 */
#include "core/encryptedinifile.h"

#include "core/cryptedfilestream.h"

TEncryptedIniFile::TEncryptedIniFile(const std::string& fileName) : fileName_(fileName) {
  TCryptedFileStream in(fileName, TFileStream::Mode::Read);
  int64_t size = in.Size();
  if (size > kMaxFileSize) throw EStreamError("The file is too large for a settings file.");
  std::string text(static_cast<size_t>(size), '\0');
  in.ReadBuffer(text.data(), size);
  SetText(text);
}

void TEncryptedIniFile::UpdateFile() {
  // Built before the file is re-created, so an exception here leaves the old content.
  std::string text = GetText();
  TCryptedFileStream out(fileName_, TFileStream::Mode::Create);
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}
