// The text of one message of an Outlook Express store, gathered from its
// chain of text blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "postvane/stores/bytesource.h"

class DbxMessage {
 public:
  static constexpr uint32_t kBlockHeaderSize = 16;

  // Reads the chain of blocks that begins at offset. Throws DbxException:
  // "Error reading from input stream !" when a block cannot be read or the
  // chain holds more than the source can (headers or text), "Wrong object
  // marker !", "No text found !" when the chain holds no text, "Loop in
  // message text !" when the chain leads back to a block already read.
  DbxMessage(ByteSource& stream, uint32_t offset);

  // The text, ending in a NUL (the text itself may hold NULs).
  const char* GetText() const { return text_.c_str(); }
  // The length of the text without the final NUL.
  size_t GetLength() const { return text_.size(); }
  uint32_t GetOffset() const { return offset_; }

 private:
  struct Block {
    uint32_t length;
    uint32_t next;
  };
  void init();
  void readMessageText(ByteSource& stream);
  // Reads the header of the block at offset and checks that its text lies in
  // the source; throws as the constructor.
  static Block readBlock(ByteSource& stream, uint32_t offset);

  uint32_t offset_;
  std::string text_;
};
