#!/usr/bin/env bash
# Compares reading a fragmented 1 GiB file from an NTFS volume: `rprobe
# save` against The Sleuth Kit's icat and ntfs-3g's ntfscat. The volume
# (2.5 GiB, 4 KiB clusters) is filled with 1 MiB files, every other one is
# deleted, and the 1 GiB file is written into the gaps, so that it lies in
# about a thousand pieces. Made once (needs root and FUSE for the ntfs-3g
# mount) and kept in $TMPDIR/recovery-ntfs-bench (default /tmp).
# Checks that the three give the same bytes, then prints the median of RUNS
# runs (default 5) of each with the output written to $OUT (default a
# folder in the cache; the file is overwritten each run) and the ratios.
#
#   bench/engine/ntfs/compare_icat.sh [path/to/rprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-5}
cache=${TMPDIR:-/tmp}/recovery-ntfs-bench
out=${OUT:-$cache/out}

for tool in mkntfs ntfs-3g icat ntfscat fls istat truncate awk cmp; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache" "$out"

img=$cache/fragmented1g.img
if [ ! -f "$img" ]; then
  echo "making $img ..." >&2
  rm -f "$img.part"
  truncate -s 2560M "$img.part"
  mkntfs -q -F -f -s 512 -c 4096 "$img.part" >/dev/null 2>&1
  mnt=$cache/mnt
  mkdir -p "$mnt" "$cache/src"
  ntfs-3g -o big_writes "$img.part" "$mnt"
  trap 'umount "$mnt"' EXIT
  mkdir "$mnt/fill"
  # 1 MiB fillers until the volume is full, then every other one goes.
  head -c 2600M /dev/zero | split -b 1M -a 5 - "$mnt/fill/f" 2>/dev/null || true
  (cd "$mnt/fill" && ls | awk 'NR % 2' | xargs rm -f)
  head -c 1G /dev/urandom >"$cache/src/big.bin"
  cp "$cache/src/big.bin" "$mnt/big.bin"
  umount "$mnt"
  trap - EXIT
  rm -rf "$cache/src"
  mv "$img.part" "$img"
fi

inode=$(fls -p "$img" | awk -F'\t' '$2 == "big.bin" { sub(/^r\/r /, "", $1); sub(/:$/, "", $1); print $1 }')
[ -n "$inode" ] || { echo "big.bin not found on $img" >&2; exit 1; }
runs_count=$(istat "$img" "${inode%%-*}" | awk '/^Type: \$DATA/ { d = 1; next } d' | tr -s ' ' '\n' |
  awk 'NF { if (prev != "" && $1 != prev + 1) n++; prev = $1 } END { print n + 1 }')
echo "big.bin: inode $inode, $runs_count pieces"

save() { "$rprobe" save "$img" "$out" --path big.bin; }
# icat and ntfscat write to a file on the same disk, as rprobe does.
cat_icat() { icat "$img" "$inode" >"$out/big.icat"; }
cat_ntfscat() { ntfscat "$img" big.bin >"$out/big.ntfscat"; }

save >/dev/null
cat_icat
cat_ntfscat
cmp "$out/big.bin" "$out/big.icat"
cmp "$out/big.bin" "$out/big.ntfscat"
echo "the three read the same 1 GiB"

# shellcheck source=../../support/besttime.sh
source "$here/../../support/besttime.sh"
# rprobe never overwrites: the saved file goes before each run.
PREPARE=(rm -f "$out/big.bin")
cat "$img" >/dev/null
median t_rprobe save
PREPARE=()
median t_icat cat_icat
median t_ntfscat cat_ntfscat
printf 'rprobe save:      %.3f s\nicat:             %.3f s\nntfscat:          %.3f s\n' "$t_rprobe" "$t_icat" "$t_ntfscat"
printf 'rprobe / icat:    %.2f (target <= 1.2)\nrprobe / ntfscat: %.2f (target <= 1)\n' \
  "$(calc "$t_rprobe / $t_icat")" "$(calc "$t_rprobe / $t_ntfscat")"
