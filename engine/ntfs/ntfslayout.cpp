#include "engine/ntfs/ntfslayout.h"

bool ApplyFixup(uint8_t*, size_t) { return false; }

std::span<const uint8_t> TNTFSAttr::Value(std::span<const uint8_t>) const { return {}; }
std::span<const uint8_t> TNTFSAttr::RunList(std::span<const uint8_t>) const { return {}; }

TNTFSAttrWalker::TNTFSAttrWalker(std::span<const uint8_t> record) : record_(record) {}
std::optional<TNTFSAttr> TNTFSAttrWalker::Next() { return std::nullopt; }

std::optional<TNTFSAttr> FindAttributeSimple(std::span<const uint8_t>, uint32_t, int, const std::u16string&) {
  return std::nullopt;
}
std::vector<TNTFSAttrListEntry> ParseAttributeList(std::span<const uint8_t>) { return {}; }
std::optional<TNTFSFileName> ParseFileName(std::span<const uint8_t>) { return std::nullopt; }
std::optional<TNTFSStandardInfo> ParseStandardInfo(std::span<const uint8_t>) { return std::nullopt; }
std::optional<TNTFSFileName> FindFileNameAttribute(std::span<const uint8_t>) { return std::nullopt; }
std::optional<TNTFSFileName> FindAttributeFileNameByType(std::span<const uint8_t>, uint8_t) { return std::nullopt; }
bool IsFileRecord(std::span<const uint8_t>) { return false; }
std::optional<TNTFSRecordHeader> ParseRecordHeader(std::span<const uint8_t>) { return std::nullopt; }
