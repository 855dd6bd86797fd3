// The one failure type of the Outlook Express (DBX) store reader: every fault
// of a store, of its tree, records or message texts is raised as one.
#pragma once

#include <stdexcept>
#include <string>

class DbxException : public std::runtime_error {
 public:
  explicit DbxException(const std::string& text) : std::runtime_error(text) {}
  // The failure text, as shown to the user.
  std::string GetText() const { return what(); }
};
