// The abstract mail-store reader: one reader per kind of store lists the
// messages of a store file (or of a folder inside it) and fills a Mail with
// the message the user selects. The folder tree and the message list belong
// to the main window; readers reach them through FolderNode and MessageList.
#pragma once

#include <cstdint>
#include <string>

class Mail;

// A node of the main window's folder tree as the readers see it.
class FolderNode {
 public:
  virtual ~FolderNode() = default;
  // The node's caption (the folder's name for a PST folder node).
  virtual std::string Text() const = 0;
  // Adds a child node with the caption text that carries data, and returns
  // it; it lives as long as this node.
  virtual FolderNode& AddChild(const std::string& text, int64_t data) = 0;
  // The data the node was added with; -1 when it carries none.
  virtual int64_t Data() const { return -1; }
};

// One row of the message list: the caption and the four sub-items.
struct MessageRow {
  std::string subject;
  std::string from;   // sender name
  std::string email;  // sender address
  std::string to;     // recipient
  std::string date;
  int icon = -1;      // index into the list's pictures; -1 for none
};

// The main window's message list as the readers fill it.
class MessageList {
 public:
  virtual ~MessageList() = default;
  virtual void Clear() = 0;
  virtual void AddRow(const MessageRow& row) = 0;
};

class MailXtractor {
 public:
  // Decodes one header value in place for a cell of the message list (see
  // DecodeMailField).
  virtual void DecodeFieldValue(const std::string& fieldName, std::string& value);
  virtual ~MailXtractor() = default;
  // Sets the store file that the next calls work on.
  virtual void SetMailFile(const std::string& path);
  // Adds child nodes under the store's node, at every level of the store's
  // folders; readers without folders add none.
  virtual void AddFolders(FolderNode& fileNode);
  // Fills the list with one row per message of the store (or of node).
  virtual void ListMails(FolderNode* node, MessageList& list) = 0;
  // Fills mail with the index-th message (from 0) of the list that
  // ListMails made for node.
  virtual void ReadMail(Mail& mail, FolderNode* node, int index) = 0;
  // Fills mail from the text of the index-th message (from 0) of the store
  // (see ParseMailText).
  virtual void ParseMail(const std::string& text, Mail& mail, int index);

  const std::string& mailFilePath() const { return mailFilePath_; }

  // What the last AddFolders, ListMails or ReadMail could not read (a store
  // that did not open or is damaged, items or folders left out), one line
  // for the window and tools; empty when everything was read. The details
  // are in the activity log.
  const std::string& ReadProblem() const { return readProblem_; }

 protected:
  std::string mailFilePath_;
  std::string readProblem_;
};
