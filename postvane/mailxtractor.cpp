/*
 * Gives readers their default behaviour, passing header values and message texts on to the shared
 * mail parser.
 */
#include "postvane/mailxtractor.h"

#include <string>

#include "postvane/mailparser.h"

void MailXtractor::DecodeFieldValue(const std::string& fieldName, std::string& value) {
  value = DecodeMailField(fieldName, value);
}

void MailXtractor::SetMailFile(const std::string& path) { mailFilePath_ = path; }

void MailXtractor::AddFolders(FolderNode& /*fileNode*/) {}

void MailXtractor::ParseMail(const std::string& text, Mail& mail, int index) {
  // The label counts from 1: index 0 is logged as "message 1 of" the store's path.
  ParseMailText(text, mail, "message " + std::to_string(index + 1) + " of " + mailFilePath_);
}
