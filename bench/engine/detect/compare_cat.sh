#!/usr/bin/env bash
# Times the full lost-drive scan (`rprobe lostdrives IMG --full`: the scan
# loop, the boot-sector search and every analyser with the program's
# signature database) against `cat IMG >/dev/null` on the same 4 GiB image,
# both from the page cache. The image (made once in
# $TMPDIR/recovery-devicescan-bench, default /tmp) is a 64 MiB random block
# repeated, with a FAT32 and a FAT16 volume made by mkfs.fat and mcopy at
# 2048 and 1 GiB, and its partition table wiped. Prints the best of RUNS
# runs (default 5) of each, their rates and the ratio.
#
#   bench/engine/detect/compare_cat.sh [path/to/rprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-5}
cache=${TMPDIR:-/tmp}/recovery-devicescan-bench
# shellcheck source=../../support/besttime.sh
. "$here/../../support/besttime.sh"

for tool in sfdisk mkfs.fat mcopy head dd awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache"

img=$cache/wiped4g.img
if [ ! -f "$img" ]; then
  echo "making $img ..." >&2
  head -c $((64 << 20)) /dev/urandom >"$cache/block"
  rm -f "$img.part"
  for _ in $(seq 64); do cat "$cache/block"; done >"$img.part"
  rm -f "$cache/block"
  printf 'label: dos\nunit: sectors\nstart=2048, size=1048576, type=c\nstart=2097152, size=262144, type=6\n' |
    sfdisk -q --no-reread --no-tell-kernel "$img.part"
  echo hello >"$cache/hello.txt"
  mkfs.fat -F 32 --offset 2048 "$img.part" 524288 >/dev/null
  mkfs.fat -F 16 --offset 2097152 "$img.part" 131072 >/dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -i "$img.part@@$((2048 * 512))" "$cache/hello.txt" ::/HELLO.TXT
  MTOOLS_SKIP_CHECK=1 mcopy -i "$img.part@@$((2097152 * 512))" "$cache/hello.txt" ::/HELLO.TXT
  dd if=/dev/zero of="$img.part" bs=512 count=1 conv=notrunc status=none
  mv "$img.part" "$img"
fi

"$rprobe" lostdrives "$img" --full >"$cache/found.txt"
cat "$img" >/dev/null
echo "found:" >&2
cut -f1-3 "$cache/found.txt" >&2
PREPARE=()
scan() { "$rprobe" lostdrives "$img" --full; }
plain() { cat "$img"; }
best t_scan scan
best t_cat plain
bytes=$(stat -c %s "$img")
printf 'rprobe lostdrives --full: %.2f s (%.0f MB/s)\n' "$t_scan" "$(calc "$bytes / $t_scan / 1e6")"
printf 'cat:                      %.2f s (%.0f MB/s)\n' "$t_cat" "$(calc "$bytes / $t_cat / 1e6")"
printf 'ratio scan/cat: %.2f\n' "$(calc "$t_scan / $t_cat")"
