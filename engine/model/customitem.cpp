/*
 * Implements what files and folders share: copying fields, the base session record, and walks up
 * the Parent chain for paths and ancestry. Copying and loading set name and location through the
 * virtual setters, so a derived class can take part. The record has no field tags, so loading must
 * read in exactly the order saving writes. Both walks are bounded and end even when a damaged
 * chain loops.
 */
#include "engine/model/customitem.h"

#include <typeinfo>
#include <vector>

#include "core/stream.h"
#include "core/streamstring.h"
#include "engine/model/customdirectory.h"

namespace {

// Parent steps followed before a chain counts as damaged.
constexpr int kMaxParentSteps = 4096;

std::u16string StoredText(const std::u16string& text) {
  return text.size() > kMaxStoredNameChars ? text.substr(0, kMaxStoredNameChars) : text;
}

}  // namespace

std::u16string TCustomItem::GetName() const { return Name; }

void TCustomItem::SetName(const std::u16string& name) { Name = name; }

std::u16string TCustomItem::GetLocation() const { return location_ ? *location_ : std::u16string(); }

void TCustomItem::SetLocation(const std::u16string& location) {
  if (location.empty())
    location_.reset();
  else
    location_ = std::make_unique<std::u16string>(location);
}

void TCustomItem::Assign(const TCustomItem* source) {
  if (!source || source == this) return;
  SetName(source->GetName());
  CreatedTime = source->CreatedTime;
  CreatedDate = source->CreatedDate;
  ModifiedTime = source->ModifiedTime;
  ModifiedDate = source->ModifiedDate;
  AccessedTime = source->AccessedTime;
  AccessedDate = source->AccessedDate;
  CreatedExact = source->CreatedExact;
  ModifiedExact = source->ModifiedExact;
  AccessedExact = source->AccessedExact;
  Drive = source->Drive;
  Flags = source->Flags;
  SetLocation(source->GetLocation());
  // Only the pointer is copied; this does not enter the item in that folder's child list.
  Parent = source->Parent;
  Condition = source->Condition;
}

void TCustomItem::AssignTo(TCustomItem* target) const {
  if (target) target->Assign(this);
}

bool TCustomItem::Rename(const std::u16string& newName) {
  SetName(newName);
  return true;
}

std::u16string TCustomItem::GetPath(const TCustomDirectory* stopFolder) const {
  std::vector<std::u16string> names;
  const TCustomDirectory* folder = Parent;
  // Names are collected from the nearest ancestor upwards and reversed below. When the depth limit
  // ends the walk, the names closest to the top folder are the ones left out.
  for (int steps = 0; folder && folder != stopFolder && steps < kMaxDirDepth; ++steps) {
    names.push_back(folder->GetName());
    folder = folder->Parent;
  }
  std::u16string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += u'/';
    path += *it;
  }
  return path;
}

bool TCustomItem::LoadFromStream(TStream& stream) {
  try {
    if (stream.ReadU32() != kItemRecordMarker) return false;
    std::u16string text;
    ReadWideStringFromStream(stream, text);
    SetName(text);
    text.clear();
    ReadWideStringFromStream(stream, text);
    SetLocation(text);
    CreatedTime = stream.ReadU16();
    CreatedDate = stream.ReadU16();
    ModifiedTime = stream.ReadU16();
    ModifiedDate = stream.ReadU16();
    AccessedTime = stream.ReadU16();
    AccessedDate = stream.ReadU16();
    Flags = stream.ReadU32();
    Condition = static_cast<TItemCondition>(stream.ReadU32());
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomItem::SaveToStream(TStream& stream) {
  try {
    stream.WriteU32(kItemRecordMarker);
    // The stored Name is written, not GetName, so a class that shows its name differently does not
    // put the displayed form into the record.
    if (!WriteWideStringToStream(stream, StoredText(Name))) return false;
    if (!WriteWideStringToStream(stream, StoredText(GetLocation()))) return false;
    for (uint16_t word : {CreatedTime, CreatedDate, ModifiedTime, ModifiedDate, AccessedTime, AccessedDate})
      stream.WriteU16(word);
    stream.WriteU32(Flags);
    stream.WriteU32(Condition);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomItem::LiesInside(const TCustomDirectory* folder) const {
  if (!folder) return false;
  const TCustomDirectory* p = Parent;
  for (int steps = 0; p; ++steps) {
    // The match is tested before the limit. A chain that loops without meeting folder would never
    // reach a null parent, so the step count has to end it.
    if (p == folder || steps >= kMaxParentSteps) return true;
    p = p->Parent;
  }
  return false;
}

std::unique_ptr<TCustomItem> NewItemOfSameClass(const TCustomItem& item) {
  auto copy = item.CreateSameClass();
  if (!copy) return nullptr;
  const TCustomItem& made = *copy;
  // Compares the dynamic types. An object of a base class, made by an inherited CreateSameClass,
  // is freed here and the caller gets nullptr.
  if (typeid(made) != typeid(item)) copy.reset();
  return copy;
}
