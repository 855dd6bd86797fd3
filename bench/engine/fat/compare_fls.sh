#!/usr/bin/env bash
# Compares rprobe with The Sleuth Kit on FAT32 images, in one run:
#   1. listing the deleted files of a volume of 100,000 files (half of them
#      deleted): `rprobe list --deleted` against `fls -r -d`;
#   2. saving a 1 GiB file into one folder: `rprobe save` against `icat`.
# Prints the best of RUNS runs (default 3) of each and the ratios. The images
# are made once with mkfs.fat and mtools (checked with fsck.fat -n) and kept
# in $TMPDIR/recovery-fat-bench (default /tmp; about 1.6 GiB).
#
#   bench/engine/fat/compare_fls.sh [path/to/rprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-3}
cache=${TMPDIR:-/tmp}/recovery-fat-bench
export MTOOLS_SKIP_CHECK=1

for tool in mkfs.fat mcopy mdel fsck.fat fls icat python3 sha256sum; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache"

# 100 folders of 1000 files of 100 to 3100 bytes, 512-byte clusters; every
# file whose number ends in an odd digit is deleted with one mdel call.
files_img=$cache/files.img
if [ ! -f "$files_img" ]; then
  echo "making $files_img ..." >&2
  stage=$cache/files-stage
  rm -rf "$stage" "$files_img.part"
  python3 - "$stage" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
for d in range(100):
    folder = os.path.join(root, "D%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "F%04d.TXT" % f), "wb") as out:
            out.write(rng.randbytes(100 + (f * 37) % 3000))
EOF
  mkfs.fat -C -F 32 -s 1 "$files_img.part" 409600 >/dev/null
  mcopy -s -i "$files_img.part" "$stage"/D* ::/
  mdel -i "$files_img.part" '::/D*/F*[13579].TXT'
  fsck.fat -n "$files_img.part" >/dev/null
  rm -rf "$stage"
  mv "$files_img.part" "$files_img"
fi

# One file of 1 GiB on a volume of 4 KiB clusters; its checksum is kept.
big_img=$cache/big.img
if [ ! -f "$big_img" ]; then
  echo "making $big_img ..." >&2
  rm -f "$big_img.part" "$cache/big.bin"
  head -c $((1 << 30)) /dev/urandom >"$cache/big.bin"
  sha256sum <"$cache/big.bin" | cut -d' ' -f1 >"$cache/big.sha256"
  mkfs.fat -C -F 32 -s 8 "$big_img.part" $((1100 * 1024)) >/dev/null
  mcopy -i "$big_img.part" "$cache/big.bin" ::/BIG.BIN
  fsck.fat -n "$big_img.part" >/dev/null
  rm -f "$cache/big.bin"
  mv "$big_img.part" "$big_img"
fi

# shellcheck source=../../support/besttime.sh
source "$here/../../support/besttime.sh"
PREPARE=()

# Warm the page cache once for both images.
cat "$files_img" "$big_img" >/dev/null

echo "== listing deleted files of $(basename "$files_img")"
ours_deleted=$("$rprobe" list "$files_img" --deleted | awk -F'\t' '$2 == "file" && $4 == 1' | wc -l)
tsk_deleted=$(fls -r -d "$files_img" | grep -c '^r/r \* ')
echo "deleted files found: rprobe $ours_deleted, fls $tsk_deleted"
PREPARE=(true)
best t_rprobe "$rprobe" list "$files_img" --deleted
best t_fls fls -r -d "$files_img"
printf 'rprobe list --deleted: %.3f s\nfls -r -d:             %.3f s\nfls / rprobe:          %.1fx (target >= 5x)\n' \
  "$t_rprobe" "$t_fls" "$(calc "$t_fls / $t_rprobe")"

echo "== saving the 1 GiB file of $(basename "$big_img")"
out=$cache/out
mkdir -p "$out"
inode=$(fls "$big_img" | awk -F'[ :\t]+' '/BIG.BIN/ {print $2; exit}')
want=$(cat "$cache/big.sha256")
PREPARE=(rm -f "$out/BIG.BIN")
best t_save "$rprobe" save "$big_img" "$out" --path BIG.BIN
[ "$(sha256sum <"$out/BIG.BIN" | cut -d' ' -f1)" = "$want" ] || { echo "rprobe saved wrong bytes" >&2; exit 1; }
icat_to_file() { icat "$big_img" "$inode" >"$out/BIG.BIN"; }
best t_icat icat_to_file
[ "$(sha256sum <"$out/BIG.BIN" | cut -d' ' -f1)" = "$want" ] || { echo "icat gave other bytes" >&2; exit 1; }
rm -f "$out/BIG.BIN"
mib=1024
printf 'rprobe save: %.3f s (%.0f MiB/s)\nicat:        %.3f s (%.0f MiB/s)\nrprobe / icat time: %.2f (target <= 1.20)\n' \
  "$t_save" "$(calc "$mib / $t_save")" "$t_icat" "$(calc "$mib / $t_icat")" "$(calc "$t_save / $t_icat")"
