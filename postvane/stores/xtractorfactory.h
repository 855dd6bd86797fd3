// The kinds of mail store the reader knows and the reader object of each.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "postvane/mailxtractor.h"

// The mail client whose store is read. The numbers are the ones the program
// has always used for them.
enum class MailClientType {
  OutlookExpress = 0,
  Outlook = 1,
  Eudora = 2,
  NetscapeMozilla = 3,
  Becky = 4,
  WindowsLiveMail = 5,
};

// The kind of store a file with this extension (".dbx", ".PST", ...; the
// point included, any case) holds, or nothing for an unknown extension.
std::optional<MailClientType> MailClientTypeForExtension(const std::string& extension);

// A new reader for stores of the client; never null.
std::unique_ptr<MailXtractor> CreateXtractor(MailClientType type);
