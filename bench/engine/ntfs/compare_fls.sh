#!/usr/bin/env bash
# Compares `rprobe list` with The Sleuth Kit's `fls -r -p` on an NTFS volume
# holding 100,000 files (100 folders of 1,000 small files), and measures the
# peak memory of rprobe list there against an empty volume of the same size.
# The volume is made once (mkntfs, then a tar of the files unpacked onto an
# ntfs-3g mount, which needs root and FUSE) and kept in
# $TMPDIR/recovery-ntfs-bench (default /tmp; sparse).
# Checks that both list the same number of files, then prints the median of
# RUNS runs (default 5) of each, the ratio, and the memory per file.
#
#   bench/engine/ntfs/compare_fls.sh [path/to/rprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-5}
cache=${TMPDIR:-/tmp}/recovery-ntfs-bench
folders=100
per_folder=1000
files=$((folders * per_folder))

for tool in mkntfs ntfs-3g fls tar truncate awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (GNU time)" >&2; exit 1; }
mkdir -p "$cache"

# An NTFS image of 1 GiB; with files, the tree is unpacked onto it.
make_volume() {
  local img=$1 with_files=$2
  [ -f "$img" ] && return
  echo "making $img ..." >&2
  rm -f "$img.part"
  truncate -s 1G "$img.part"
  mkntfs -q -F -f -s 512 -c 4096 "$img.part" >/dev/null 2>&1
  if [ "$with_files" = 1 ]; then
    local tree=$cache/tree mnt=$cache/mnt
    rm -rf "$tree" && mkdir -p "$tree" "$mnt"
    for d in $(seq -w 1 $folders); do
      mkdir "$tree/dir$d"
      (cd "$tree/dir$d" && seq -w 1 $per_folder | awk '{ f = "file" $1 ".txt"; print "content of " f > f }')
    done
    tar -C "$tree" -cf "$cache/tree.tar" .
    ntfs-3g -o big_writes "$img.part" "$mnt"
    trap 'umount "$mnt"' EXIT
    tar -C "$mnt" -xf "$cache/tree.tar" --no-same-owner --no-same-permissions
    umount "$mnt"
    trap - EXIT
    rm -rf "$tree" "$cache/tree.tar"
  fi
  mv "$img.part" "$img"
}
img=$cache/files$files.img
empty=$cache/empty.img
make_volume "$img" 1
make_volume "$empty" 0

ours=$("$rprobe" list "$img" | awk -F'\t' '$2 == "file"' | wc -l)
theirs=$(fls -r -p "$img" | awk -F'\t' '$1 ~ /^r\/r/ && $2 !~ /(^|\/)\$/ && $2 !~ /:/' | wc -l)
[ "$ours" = "$theirs" ] || { echo "rprobe list and fls disagree: $ours and $theirs files" >&2; exit 1; }
echo "files listed: $ours (rprobe list and fls -r -p agree)"

# shellcheck source=../../support/besttime.sh
source "$here/../../support/besttime.sh"
PREPARE=()

cat "$img" >/dev/null
median t_rprobe "$rprobe" list "$img"
median t_fls fls -r -p "$img"
maxrss rss_files "$rprobe" list "$img"
maxrss rss_empty "$rprobe" list "$empty"
printf 'rprobe list:   %.3f s\nfls -r -p:     %.3f s\nfls / rprobe:  %.2f (target >= 5)\n' \
  "$t_rprobe" "$t_fls" "$(calc "$t_fls / $t_rprobe")"
printf 'peak memory:   %d KiB (empty volume %d KiB): %.0f bytes per file (target < 200)\n' \
  "$rss_files" "$rss_empty" "$(calc "($rss_files - $rss_empty) * 1024 / $files")"
