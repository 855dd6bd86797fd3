// The branding settings of `recovery`: oemconfig.ini of the program folder,
// read once into the value fields of TOEMIniabstract and on demand through
// its read operations, with the branding pictures of the resources folder.
// The branding library gets the object through TOEMIniabstract.
#pragma once

#include <memory>
#include <string>

#include "core/oeminterfaces.h"
#include "core/oempictures.h"

class TOEMIni : public TOEMIniabstract {
 public:
  // Opens folder + "oemconfig.ini" (folder ends in "/"). A file that cannot
  // be opened or read leaves the object without a file (GetIniFile() is
  // nullptr, OpenError() says why); reads then give their defaults.
  explicit TOEMIni(const std::string& folder);
  ~TOEMIni() override;

  // Reads every value field from [main]; a key that is missing or not a
  // number gives the field's default.
  void Load();

  const char* ReadString(const char* section, const char* key, const char* def) noexcept override;
  int32_t ReadInteger(const char* section, const char* key, int32_t def) noexcept override;
  bool ReadBool(const char* section, const char* key, bool def) noexcept override;
  void WriteString(const char* section, const char* key, const char* value) noexcept override;
  void WriteBool(const char* section, const char* key, bool value) noexcept override;
  void WriteInteger(const char* section, const char* key, int32_t value) noexcept override;
  void* GetApplication() noexcept override;
  TDebugBox* GetDebugBox() noexcept override;
  TTranslation* GetTranslation() noexcept override;
  TEncryptedIniFile* GetIniFile() noexcept override;
  void UpdateFile() noexcept override;

  // A new picture read from the resources folder; nullptr when the file
  // cannot be opened (silently) or read (after an error box naming it).
  std::unique_ptr<TOEMBitmap> LoadBitmap(const std::string& name);
  // Puts the picture into the control; the control stays as it was when the
  // picture does not load. A control that takes no picture, or a failure,
  // shows an error box.
  void AssignResource(const std::string& name, TOEMControl& control);

  // Registers the GUI's application object for GetApplication.
  void SetApplication(void* application) { application_ = application; }
  // The settings file's path.
  const std::string& FileName() const { return fileName_; }
  // Why the file could not be opened; empty when it was.
  const std::string& OpenError() const { return openError_; }

 private:
  std::string Text(const char* key, const char* def);
  std::u16string WideText(const char* key, const char* def);
  int32_t Integer(const char* key, int32_t def);
  bool Boolean(const char* key, bool def);

  std::string folder_;
  std::string fileName_;
  std::string openError_;
  std::unique_ptr<TEncryptedIniFile> file_;
  void* application_ = nullptr;
  char buffer_[256] = {};
};
