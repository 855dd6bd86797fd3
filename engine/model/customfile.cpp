/*
 * Adds the byte size to the item's copying and session record. Loading and saving run the base
 * part first and touch the size only when it succeeded, which keeps both in step.
 */
#include "engine/model/customfile.h"

#include <algorithm>

#include "core/stream.h"
#include "engine/model/modeloptions.h"

void TCustomFile::Assign(const TCustomItem* source) {
  const TCustomFile* file = source ? source->AsFile() : nullptr;
  if (!file) return;
  TCustomItem::Assign(source);
  Size = file->Size;
}

bool TCustomFile::LoadFromStream(TStream& stream) {
  if (!TCustomItem::LoadFromStream(stream)) return false;
  try {
    Size = static_cast<int64_t>(stream.ReadU64());
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomFile::SaveToStream(TStream& stream) {
  if (!TCustomItem::SaveToStream(stream)) return false;
  try {
    stream.WriteU64(static_cast<uint64_t>(Size));
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void TCustomFile::SetSize(int64_t size) {
  if (Flags & ifLost) {
    const TModelOptions options = GetModelOptions();
    // The minimum is applied last and wins when the limits cross: with a maximum of 100 and a
    // minimum of 200, a size of 150 becomes 100, then 200.
    if (options.limitLostMaxSize) size = std::min(size, options.LostMaxSize);
    if (options.limitLostMinSize) size = std::max(size, options.LostMinSize);
  }
  Size = size;
}
