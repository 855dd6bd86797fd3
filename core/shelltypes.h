// File type names and icons as the desktop knows them. The core asks through
// this interface; the GUI registers the implementation (without one, names
// are empty and icons 0, so the core runs without a display).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IShellTypes {
 public:
  virtual ~IShellTypes() = default;
  // The type description of a file of that name and attributes (the file
  // need not exist); empty when there is none.
  virtual std::u16string TypeName(const std::u16string& fileName, uint32_t attributes) = 0;
  // The index of the type's icon in the implementation's icon list; 0 (the
  // plain file icon) when no better one is known.
  virtual int IconIndex(const std::u16string& fileName, uint32_t attributes, bool small) = 0;
  // Every known file-name extension (".txt") with its type description
  // (UTF-8), each extension once.
  virtual std::vector<std::pair<std::string, std::string>> RegisteredExtensions() = 0;
};

// The registered implementation; nullptr until the GUI sets one.
extern IShellTypes* ShellTypes;

// The type description (at most 80 characters) of a file of that name and
// attributes; false when there is none.
bool GetFileTypeName(const std::u16string& path, uint32_t attributes, std::u16string& typeName);
// The icon index of a file of that (UTF-8) name and attributes; 0 on failure.
int GetSystemIconIndex(const std::string& path, uint32_t attributes, bool small);

// One file type: its description and its extensions (".ext").
struct TFileTypeEntry {
  std::string description;
  std::vector<std::string> extensions;
};
// Appends the known file types to list, one entry per description, in the
// order first seen, each with the extensions that carry it.
void GetRegisteredFileTypes(std::vector<TFileTypeEntry>& list);
