#!/usr/bin/env bash
# Compares `rprobe drives` with The Sleuth Kit's mmls on a disk image with a
# PC partition table: one primary FAT16 volume and an extended partition
# holding 30 logical FAT12 volumes, each with one file (made once with
# sfdisk, mkfs.fat and mcopy, kept in $TMPDIR/recovery-detect-bench, default
# /tmp; sparse, a few MiB on disk).
# Checks that rprobe lists every FAT volume mmls lists, then prints the
# best of RUNS runs (default 10) of each and the ratio.
#
#   bench/engine/model/compare_mmls.sh [path/to/rprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-10}
cache=${TMPDIR:-/tmp}/recovery-detect-bench

for tool in sfdisk mkfs.fat mcopy mmls truncate awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache"

logicals=30
img=$cache/logical$logicals.img
if [ ! -f "$img" ]; then
  echo "making $img ..." >&2
  rm -f "$img.part"
  # Each logical volume of 2048 sectors follows its table by 2048 sectors.
  ext=10240
  end=$((ext + logicals * 4096))
  truncate -s $(((end + 2048) * 512)) "$img.part"
  {
    echo "label: dos"
    echo "unit: sectors"
    echo "start=2048, size=8192, type=6"
    echo "start=$ext, size=$((end - ext)), type=f"
    for i in $(seq 0 $((logicals - 1))); do
      echo "start=$((ext + 2048 + i * 4096)), size=2048, type=1"
    done
  } | sfdisk -q --no-reread --no-tell-kernel "$img.part"
  echo hello >"$cache/hello.txt"
  # A FAT volume with an empty root folder does not mount: one file each.
  volume() {
    mkfs.fat -F "$1" -s 1 --offset "$2" "$img.part" "$3" >/dev/null 2>&1
    MTOOLS_SKIP_CHECK=1 mcopy -i "$img.part@@$(($2 * 512))" "$cache/hello.txt" ::/HELLO.TXT
  }
  volume 16 2048 4096
  for i in $(seq 0 $((logicals - 1))); do
    volume 12 $((ext + 2048 + i * 4096)) 1024
  done
  mv "$img.part" "$img"
fi

ours=$("$rprobe" drives "$img" | awk -F'\t' '{print $1 "\t" $2}' | sort)
theirs=$(mmls "$img" | awk '$2 ~ /^[0-9]+:[0-9]+$/ && /FAT/ { print $3 + 0 "\t" $5 + 0 }' | sort)
[ "$ours" = "$theirs" ] || { echo "rprobe drives and mmls disagree:" >&2; diff <(echo "$ours") <(echo "$theirs") >&2; exit 1; }
echo "volumes found: $(echo "$ours" | wc -l) (rprobe drives and mmls agree)"

# shellcheck source=../../support/besttime.sh
source "$here/../../support/besttime.sh"
PREPARE=()

cat "$img" >/dev/null
best t_rprobe "$rprobe" drives "$img"
best t_mmls mmls "$img"
printf 'rprobe drives: %.4f s\nmmls:          %.4f s\nrprobe / mmls: %.2f (target <= 2)\n' \
  "$t_rprobe" "$t_mmls" "$(calc "$t_rprobe / $t_mmls")"
