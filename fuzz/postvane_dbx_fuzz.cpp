// Reads an Outlook Express store from memory the way the store's message list
// does: header, tree, every record, its texts and time, and its message text.
#include <cstddef>
#include <cstdint>

#include "postvane/stores/bytesource.h"
#include "postvane/stores/dbxexception.h"
#include "postvane/stores/dbxfileheader.h"
#include "postvane/stores/dbxindexedinfo.h"
#include "postvane/stores/dbxmessage.h"
#include "postvane/stores/dbxtree.h"
#include "postvane/stores/filetime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteSource source(data, size);
  try {
    DbxFileHeader header(source);
    const uint32_t count = header.GetEntry(DbxFileHeader::kMessageCount);
    const uint32_t root = header.GetEntry(DbxFileHeader::kTreeRoot);
    if (count == 0 || root == 0) return 0;
    DbxTree tree(source, root, count);
    for (uint32_t i = 0; i < count; ++i) {
      try {
        DbxMessageInfo info(source, tree.GetValue(i));
        for (uint32_t id : {DbxMessageInfo::kSubject, DbxMessageInfo::kSenderName, DbxMessageInfo::kSenderAddress,
                            DbxMessageInfo::kReceiverAddress})
          (void)info.GetString(id);
        size_t length = 0;
        if (const uint8_t* time = info.GetValue(DbxMessageInfo::kReceivedTime, length); time && length >= 8)
          (void)FileTime2String(time);
        if (info.GetIndexes() & (1u << DbxMessageInfo::kMessageAddress)) {
          DbxMessage message(source, info.GetValue(DbxMessageInfo::kMessageAddress));
          (void)message.GetText();
        }
      } catch (const DbxException&) {
        // A broken record or text; the next record is read all the same.
      }
    }
  } catch (const DbxException&) {
  }
  return 0;
}
