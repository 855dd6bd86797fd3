#include "postvane/stores/dbxmessage.h"

#include <new>

#include "postvane/stores/dbxbytes.h"
#include "postvane/stores/dbxexception.h"

DbxMessage::DbxMessage(ByteSource& stream, uint32_t offset) {
  init();
  offset_ = offset;
  readMessageText(stream);
}

void DbxMessage::init() {
  offset_ = 0;
  text_.clear();
}

DbxMessage::Block DbxMessage::readBlock(ByteSource& stream, uint32_t offset) {
  uint8_t header[kBlockHeaderSize];
  stream.Seek(offset);
  if (!stream.ReadExact(header, sizeof header)) throw DbxException("Error reading from input stream !");
  if (DbxU32(header) != offset) throw DbxException("Wrong object marker !");
  Block block{DbxU32(header + 8), DbxU32(header + 12)};
  if (block.length > stream.Size() - stream.Position()) throw DbxException("Error reading from input stream !");
  return block;
}

void DbxMessage::readMessageText(ByteSource& stream) {
  // First pass: add up the lengths. A loop in the chain is found with Brent's
  // method (the block last saved is met again), which needs no memory per
  // block; the number of headers and the total are bounded by the source.
  const uint64_t size = stream.Size();
  uint64_t total = 0;
  uint64_t blocks = 0;
  uint32_t saved = offset_;
  uint64_t power = 1;
  uint64_t steps = 0;
  for (uint32_t offset = offset_; offset != 0;) {
    const Block block = readBlock(stream, offset);
    total += block.length;
    ++blocks;
    if (total > size || blocks * kBlockHeaderSize > size) throw DbxException("Error reading from input stream !");
    offset = block.next;
    if (offset == saved) throw DbxException("Loop in message text !");
    if (++steps == power) {
      saved = offset;
      power *= 2;
      steps = 0;
    }
  }
  if (total == 0) throw DbxException("No text found !");

  try {
    text_.resize(static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    throw DbxException("Error allocating memory !");
  }
  // Second pass: copy the texts. The bounds of the first pass hold again even
  // if the source changed in between.
  uint64_t copied = 0;
  uint32_t offset = offset_;
  for (uint64_t i = 0; i < blocks && offset != 0; ++i) {
    const Block block = readBlock(stream, offset);
    if (block.length > total - copied ||
        !stream.ReadExact(text_.data() + copied, block.length))
      throw DbxException("Error reading from input stream !");
    copied += block.length;
    offset = block.next;
  }
  text_.resize(static_cast<size_t>(copied));
}
