#!/usr/bin/env bash
# Compares rprobe with the usual readers of ISO images, in one run:
#   1. listing an image of 100,000 files (Joliet and Rock Ridge):
#      `rprobe list --path` of its Joliet volume against `fls -r -p` and
#      `isoinfo -l -J`;
#   2. saving a 1 GiB file from an image: `rprobe save` against `cat` of the
#      same bytes out of the image (dd at the file's extent).
# Prints the best of RUNS runs (default 3) of each and the ratios. The images
# are made once with xorriso and kept in $TMPDIR/recovery-cd-bench (default
# /tmp; about 1.3 GiB).
#
#   bench/engine/cdfs/compare_isoinfo.sh [path/to/rprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rprobe=${1:-$here/../../../build/bin/rprobe}
runs=${RUNS:-3}
cache=${TMPDIR:-/tmp}/recovery-cd-bench

for tool in xorriso isoinfo fls python3 sha256sum dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$rprobe" ] || { echo "rprobe not found at $rprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache"

# 100 folders of 1000 files of 10 to 1010 bytes.
files_iso=$cache/files.iso
if [ ! -f "$files_iso" ]; then
  echo "making $files_iso ..." >&2
  stage=$cache/files-stage
  rm -rf "$stage" "$files_iso.part"
  python3 - "$stage" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
for d in range(100):
    folder = os.path.join(root, "d%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "file%04d.txt" % f), "wb") as out:
            out.write(rng.randbytes(10 + (f * 37) % 1000))
PY
  xorriso -report_about SORRY -as mkisofs -J -R -o "$files_iso.part" "$stage"
  rm -rf "$stage"
  mv "$files_iso.part" "$files_iso"
fi

# One file of 1 GiB; its checksum is kept.
big_iso=$cache/big.iso
if [ ! -f "$big_iso" ]; then
  echo "making $big_iso ..." >&2
  rm -rf "$cache/big-stage" "$big_iso.part"
  mkdir -p "$cache/big-stage"
  head -c $((1 << 30)) /dev/urandom >"$cache/big-stage/big.bin"
  sha256sum <"$cache/big-stage/big.bin" | cut -d' ' -f1 >"$cache/big.sha256"
  xorriso -report_about SORRY -as mkisofs -J -o "$big_iso.part" "$cache/big-stage"
  rm -rf "$cache/big-stage"
  mv "$big_iso.part" "$big_iso"
fi

# shellcheck source=../../support/besttime.sh
source "$here/../../support/besttime.sh"
PREPARE=()

# Warm the page cache once for both images.
cat "$files_iso" "$big_iso" >/dev/null

echo "== listing $(basename "$files_iso")"
# Each lister runs once with its output kept (its count of files comes from
# that run); fls takes minutes on this image, so only rprobe and isoinfo are
# run $runs times.
timed_once() {
  local var=$1 file=$2 start end
  shift 2
  start=$EPOCHREALTIME
  "$@" >"$file"
  end=$EPOCHREALTIME
  printf -v "$var" '%s' "$(calc "$end - $start")"
}
joliet="Session 1/Track 1 (Data)/ISO9660-Supplementary/"
timed_once t_fls "$cache/fls.txt" fls -r -p "$files_iso"
timed_once t_isoinfo_once "$cache/isoinfo.txt" isoinfo -l -J -i "$files_iso"
timed_once t_rprobe_once "$cache/rprobe.txt" "$rprobe" list "$files_iso" --path "${joliet%/}"
ours=$(awk -F'\t' '$2 == "file"' "$cache/rprobe.txt" | wc -l)
theirs_fls=$(grep -c '^r/r ' "$cache/fls.txt")
theirs_isoinfo=$(grep -c '^-' "$cache/isoinfo.txt")
rm -f "$cache/fls.txt" "$cache/isoinfo.txt" "$cache/rprobe.txt"
echo "files listed: rprobe $ours (Joliet volume), fls $theirs_fls, isoinfo $theirs_isoinfo"
best t_rprobe "$rprobe" list "$files_iso" --path "${joliet%/}"
best t_isoinfo isoinfo -l -J -i "$files_iso"
printf 'rprobe list:    %.3f s\nfls -r -p:      %.3f s (one run)\nisoinfo -l -J:  %.3f s\nfls / rprobe:     %.1fx (target >= 5x)\nisoinfo / rprobe: %.1fx (target >= 5x)\n' \
  "$t_rprobe" "$t_fls" "$t_isoinfo" "$(calc "$t_fls / $t_rprobe")" "$(calc "$t_isoinfo / $t_rprobe")"

echo "== saving the 1 GiB file of $(basename "$big_iso")"
out=$cache/out
mkdir -p "$out"
want=$(cat "$cache/big.sha256")
path="Session 1/Track 1 (Data)/ISO9660-Supplementary/big.bin"
saved="$out/$path"
PREPARE=(rm -f "$saved")
best t_save "$rprobe" save "$big_iso" "$out" --path "$path"
[ "$(sha256sum <"$saved" | cut -d' ' -f1)" = "$want" ] || { echo "rprobe saved wrong bytes" >&2; exit 1; }
extent=$(isoinfo -l -J -i "$big_iso" | awk '/ big.bin/ {gsub(/\[/, ""); print $(NF-2); exit}')
copy_out() { dd if="$big_iso" of="$out/cat.bin" bs=2048 skip="$extent" count=$((1 << 19)) status=none; }
# tail is cut off by head's end when the image holds more after the file
# (SIGPIPE); the checksum below judges what was copied.
cat_out() { tail -c +$((extent * 2048 + 1)) "$big_iso" | head -c $((1 << 30)) >"$out/cat.bin" || true; }
PREPARE=(rm -f "$out/cat.bin")
best t_cat cat_out
[ "$(sha256sum <"$out/cat.bin" | cut -d' ' -f1)" = "$want" ] || { echo "the bytes at the extent differ" >&2; exit 1; }
best t_dd copy_out
rm -rf "$out"
mib=1024
printf 'rprobe save:   %.3f s (%.0f MiB/s)\ncat (tail|head): %.3f s (%.0f MiB/s)\ndd bs=2048:    %.3f s\nrprobe / cat time: %.2f (target <= 1.20)\n' \
  "$t_save" "$(calc "$mib / $t_save")" "$t_cat" "$(calc "$mib / $t_cat")" "$t_dd" "$(calc "$t_save / $t_cat")"
