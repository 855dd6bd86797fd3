/*
 * Stores and restores the exact item times that follow a drive's tree in a session. Items are not
 * named in the block but numbered by their place in a walk of the tree, which both directions take
 * from the same function. Writing therefore needs the tree as it was just saved, and reading needs
 * it fully loaded. The walk has to pass over the same items as the tree's records do, or every
 * later place would shift to another item.
 */
#include "engine/model/sessiontimes.h"

#include <vector>

#include "core/debugbox.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/sessionfile.h"

namespace {

// Bit k belongs to times[k] in ReadExactTimes, and the times are stored in rising bit order, so
// these values cannot be reordered.
enum TExactTimeBits : uint8_t { etCreated = 1, etModified = 2, etAccessed = 4 };

// The smallest entry: place, bits and one time.
constexpr int64_t kMinEntryBytes = 4 + 1 + 8;

// A folder is listed before its own children. A root holding folder A with file f, and then file
// g, gives root 0, A 1, f 2, g 3.
void StoredChildren(TCustomDirectory& folder, int depth, std::vector<TCustomItem*>& items) {
  // The tree's records leave the children of deeper folders out.
  if (depth > kMaxDirDepth) return;
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = folder.Child(i);
    if (!child || SessionItemKind(*child) == sikNone) continue;
    items.push_back(child);
    if (TCustomDirectory* sub = child->AsDirectory()) StoredChildren(*sub, depth + 1, items);
  }
}

// Every item the tree's records hold, in their order.
std::vector<TCustomItem*> StoredItems(TCustomDrive& drive) {
  std::vector<TCustomItem*> items;
  for (int i = tfRoot; i <= tfSearched; ++i) {
    TCustomDirectory* folder = drive.TopDir(i);
    if (!folder || folder->ChildCount() == 0) continue;
    items.push_back(folder);
    StoredChildren(*folder, 1, items);
  }
  return items;
}

uint8_t ExactBits(const TCustomItem& item) {
  return static_cast<uint8_t>((item.CreatedExact ? etCreated : 0) | (item.ModifiedExact ? etModified : 0) |
                              (item.AccessedExact ? etAccessed : 0));
}

}  // namespace

bool WriteExactTimes(TStream& stream, TCustomDrive& drive) {
  try {
    const std::vector<TCustomItem*> items = StoredItems(drive);
    uint32_t count = 0;
    // The items are counted in a pass of their own because the count precedes the entries in the
    // stream.
    for (const TCustomItem* item : items) count += ExactBits(*item) ? 1 : 0;
    if (count == 0) return true;
    stream.WriteU32(kExactTimesMarker);
    stream.WriteU32(count);
    for (size_t place = 0; place < items.size(); ++place) {
      const TCustomItem& item = *items[place];
      const uint8_t bits = ExactBits(item);
      if (!bits) continue;
      stream.WriteU32(static_cast<uint32_t>(place));
      stream.WriteU8(bits);
      if (bits & etCreated) stream.WriteU64(static_cast<uint64_t>(item.CreatedExact));
      if (bits & etModified) stream.WriteU64(static_cast<uint64_t>(item.ModifiedExact));
      if (bits & etAccessed) stream.WriteU64(static_cast<uint64_t>(item.AccessedExact));
    }
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void ReadExactTimes(TStream& stream, TCustomDrive& drive) {
  const int64_t start = stream.Position();
  try {
    // Eight bytes are the marker and the count. When they are missing or differ, the position goes
    // back to the start for whatever the caller reads next.
    if (stream.Size() - start < 8 || stream.ReadU32() != kExactTimesMarker) {
      stream.SetPosition(start);
      return;
    }
    const uint32_t count = stream.ReadU32();
    // With 100 bytes left, 100 / 13 allows at most 7 entries. A larger count is refused before any
    // item is touched.
    if (static_cast<int64_t>(count) > (stream.Size() - stream.Position()) / kMinEntryBytes) {
      DebugOutput(StrFormat("TCustomDrive.LoadTreeFromStream: %u exact times do not fit the stream", count), 1);
      return;
    }
    const std::vector<TCustomItem*> items = StoredItems(drive);
    int64_t last = -1;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t place = stream.ReadU32();
      const uint8_t bits = stream.ReadU8();
      TItemTime times[3] = {};
      for (int k = 0; k < 3; ++k)
        if (bits & (1u << k)) times[k] = static_cast<TItemTime>(stream.ReadU64());
      // Places rise; one that does not, or lies past the tree, belongs to
      // another tree than the one read.
      if (static_cast<int64_t>(place) <= last || place >= items.size()) {
        DebugOutput("TCustomDrive.LoadTreeFromStream: exact times do not fit the tree, the rest passed over", 1);
        return;
      }
      // Since places must rise strictly, no item can receive times twice.
      last = place;
      TCustomItem& item = *items[place];
      // A value that is no time keeps the item's DOS words.
      auto take = [](TItemTime value, TItemTime& field) {
        // A value is taken only when turning it into a civil date and back gives the same value; 0
        // is refused too.
        if (value != 0 && ItemTimeOfCivil(CivilOfItemTime(value)) == value) field = value;
      };
      if (bits & etCreated) take(times[0], item.CreatedExact);
      if (bits & etModified) take(times[1], item.ModifiedExact);
      if (bits & etAccessed) take(times[2], item.AccessedExact);
    }
  } catch (const EStreamError&) {
    DebugOutput("TCustomDrive.LoadTreeFromStream: the exact times end early", 1);
  }
}
