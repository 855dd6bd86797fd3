// The reader of Outlook Express stores: one ".DBX" file is one mail folder.
// It lists the messages of the store named by SetMailFile and reads the one
// the user selects. Nothing is kept between calls: each call opens the file,
// reads its header and whole index tree again, and closes it.
#pragma once

#include "postvane/mailxtractor.h"

class OEXtractor : public MailXtractor {
 public:
  // Clears list and adds one row per message of the store, in the order of
  // the store's index tree: subject, sender name, sender address, receiver
  // address and received time (local, "YYYY/MM/DD HH:MM:SS"; empty when the
  // record holds no 8-byte time). A record counts as a message when it holds
  // the address of a text; the n-th such record is message n, from 0. The
  // node is not used. A store without a tree lists nothing. On a fault of
  // the store (it cannot be opened, is shorter than its header, or a tree
  // node or record is broken) the rows added so far stay, the fault is
  // logged to the activity log and the DbxException goes on to the caller.
  void ListMails(FolderNode* node, MessageList& list) override;

  // Fills mail (through ParseMail) with message index of the numbering
  // ListMails uses. The node is not used. When the store has no tree or
  // fewer messages, mail stays as it was. On a fault of the store or of the
  // message's text ("No text found !" for an empty one) mail stays as it
  // was, the fault is logged and the DbxException goes on to the caller.
  void ReadMail(Mail& mail, FolderNode* node, int index) override;
};
