#!/usr/bin/env bash
# Compares listing the deleted files of an NTFS volume whose MFT holds
# 1,000,000 records: `rprobe list --deleted` against The Sleuth Kit's
# `fls -r -d` and ntfs-3g's `ntfsundelete --scan`.
# The volume (4 GiB, sparse) is made once and kept in
# $TMPDIR/recovery-ntfs-bench (default /tmp): mkntfs, then FOLDERS (default
# 1,000) folders of 1,000 small files unpacked from a tar onto an ntfs-3g
# mount (root and FUSE needed), then a fifth of the folders removed whole and
# every tenth file of another tenth removed, so about 21 % of the records are
# deleted files and folders. Unpacking a million files through FUSE takes
# long on a loaded machine; FOLDERS=100 makes a volume of 100,000 records.
# Checks that rprobe finds as many deleted files as fls, then prints the
# median of RUNS runs (default 3) of each, and the ratios.
#
#   bench/engine/ntfs/compare_deleted.sh [path/to/rprobe]
#   PREPARE_ONLY=1 bench/engine/ntfs/compare_deleted.sh   (only makes the volume)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-3}
cache=${TMPDIR:-/tmp}/recovery-ntfs-bench
folders=${FOLDERS:-1000}
per_folder=1000
img=$cache/deleted${folders}k.img

for tool in mkntfs ntfs-3g fls ntfsundelete tar truncate awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$cache"

make_volume() {
  [ -f "$img" ] && return
  echo "making $img ..." >&2
  local part=$img.part mnt=$cache/mnt1m
  rm -f "$part"
  truncate -s 4G "$part"
  mkntfs -q -F -f -s 512 -c 4096 "$part" >/dev/null 2>&1
  mkdir -p "$mnt"
  # The tar is written directly: a million small files made on the local
  # file system first would take longer than the unpacking.
  python3 - "$cache/tree1m.tar" $folders $per_folder <<'PY'
import io, sys, tarfile
out, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
    for d in range(1, folders + 1):
        folder = tarfile.TarInfo("dir%04d" % d)
        folder.type, folder.mode = tarfile.DIRTYPE, 0o755
        tar.addfile(folder)
        for f in range(1, per + 1):
            name = "dir%04d/file%04d.txt" % (d, f)
            data = ("content of " + name + "\n").encode()
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
PY
  ntfs-3g -o big_writes "$part" "$mnt"
  trap 'umount "$mnt"' EXIT
  tar -C "$mnt" -xf "$cache/tree1m.tar" --no-same-owner --no-same-permissions
  rm -f "$cache/tree1m.tar"
  for d in $(seq -f %04g 1 $((folders / 5))); do rm -rf "$mnt/dir$d"; done
  for d in $(seq -f %04g $((folders / 5 + 1)) $((folders * 3 / 10))); do rm -f "$mnt/dir$d"/file*0.txt; done
  umount "$mnt"
  trap - EXIT
  mv "$part" "$img"
}
make_volume
[ -n "${PREPARE_ONLY:-}" ] && exit 0
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }

ours=$("$rprobe" list --deleted "$img" | awk -F'\t' '$2 == "file" && $4 == 1' | wc -l)
theirs=$(fls -r -d "$img" | awk -F'\t' '$1 ~ /\/r \*/ && $2 !~ /:/ && $2 !~ /OrphanFile-/' | wc -l)
echo "deleted files: rprobe $ours, fls $theirs"
[ "$ours" -ge "$theirs" ] || { echo "rprobe lists fewer deleted files than fls" >&2; exit 1; }

# shellcheck source=../../support/besttime.sh
source "$here/../../support/besttime.sh"
PREPARE=()
cat "$img" >/dev/null
median t_rprobe "$rprobe" list --deleted "$img"
median t_fls fls -r -d "$img"
median t_undel ntfsundelete --scan --force "$img"
printf 'rprobe list --deleted:  %.3f s\nfls -r -d:              %.3f s\nntfsundelete --scan:    %.3f s\n' \
  "$t_rprobe" "$t_fls" "$t_undel"
printf 'fls / rprobe:           %.2f (target >= 5)\nntfsundelete / rprobe:  %.2f (target > 1)\n' \
  "$(calc "$t_fls / $t_rprobe")" "$(calc "$t_undel / $t_rprobe")"
