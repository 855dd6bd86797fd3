#include "postvane/mailxtractor.h"

#include "postvane/mailparser.h"

void MailXtractor::DecodeFieldValue(const std::string& fieldName, std::string& value) {
  value = DecodeMailField(fieldName, value);
}

void MailXtractor::SetMailFile(const std::string& path) { mailFilePath_ = path; }

void MailXtractor::AddFolders(FolderNode& /*fileNode*/) {}

void MailXtractor::ParseMail(const std::string& text, Mail& mail) { ParseMailText(text, mail); }
