/*
 * Sets up a libblkid probe for a path, switches on either the superblock or the partition chain,
 * runs one safe probe and copies the findings into plain structures. The two functions share no
 * state, and each clears its output first, so old results never survive a failure.
 */
#include "platform/blkidprobe.h"

#include <blkid/blkid.h>

#include <cerrno>
#include <memory>

namespace {

struct ProbeDeleter {
  void operator()(blkid_probe p) const { blkid_free_probe(p); }
};
using ProbePtr = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

std::string LookUp(blkid_probe pr, const char* name) {
  const char* data = nullptr;
  size_t len = 0;
  if (blkid_probe_lookup_value(pr, name, &data, &len) != 0 || !data) return {};
  // The reported length can include the terminating NUL, which would otherwise become part of the
  // string.
  std::string s(data, len);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

int ProbeFileSystem(const std::string& path, FileSystemProbe& out) {
  out = {};
  ProbePtr pr(blkid_new_probe_from_filename(path.c_str()));
  if (!pr) return errno ? errno : EIO;
  blkid_probe_enable_superblocks(pr.get(), 1);
  blkid_probe_set_superblocks_flags(pr.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
  blkid_probe_enable_partitions(pr.get(), 0);
  // Nothing found, an ambiguous result and a probing error are all nonzero here; they leave both
  // strings empty while the function still returns 0.
  if (blkid_do_safeprobe(pr.get()) == 0) {
    out.type = LookUp(pr.get(), "TYPE");
    out.label = LookUp(pr.get(), "LABEL");
  }
  return 0;
}

int ProbePartitionTypes(const std::string& path, std::vector<PartitionTypeEntry>& out) {
  out.clear();
  ProbePtr pr(blkid_new_probe_from_filename(path.c_str()));
  if (!pr) return errno ? errno : EIO;
  blkid_probe_enable_superblocks(pr.get(), 0);
  blkid_probe_enable_partitions(pr.get(), 1);
  if (blkid_do_safeprobe(pr.get()) != 0) return 0;
  blkid_partlist list = blkid_probe_get_partitions(pr.get());
  if (!list) return 0;
  blkid_parttable table = blkid_partlist_get_table(list);
  const char* kind = table ? blkid_parttable_get_type(table) : nullptr;
  // Only a DOS table has one-byte types and the 0x80 active flag; entries of other tables keep
  // type 0 and boot false.
  const bool dos = kind && std::string(kind) == "dos";
  const int n = blkid_partlist_numof_partitions(list);
  for (int i = 0; i < n; ++i) {
    blkid_partition part = blkid_partlist_get_partition(list, i);
    if (!part) continue;
    PartitionTypeEntry e;
    // The table's own number is stored, not the index i, since numbering can have gaps.
    e.number = static_cast<uint32_t>(blkid_partition_get_partno(part));
    if (dos) {
      e.type = static_cast<uint8_t>(blkid_partition_get_type(part));
      e.boot = (blkid_partition_get_flags(part) & 0x80) != 0;
    }
    out.push_back(e);
  }
  return 0;
}
