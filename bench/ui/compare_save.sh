#!/usr/bin/env bash
# Saving a 1 GiB file from the main window against `rprobe save` of the same
# file, whole process against whole process: ui_mainform_bench's
# BM_SaveFromWindow (offscreen: the window opens the image, the file is
# selected, "Save to" is triggered, the save dialog answered and the progress
# window shown) and `rprobe save IMAGE DEST --path BIG.BIN`. The two run in
# turn, RUNS times each (default 5) after one warm-up each; before every run
# the earlier output is removed and written back (sync), and the image was
# read once, so both start from the same page cache. Prints the median wall
# time of each process, the medians of what the benchmark measured inside
# (the "Save to" command to the end of the save, and the part after the save
# dialog was confirmed; neither holds the start-up of Qt and the window), and
# their ratios to rprobe's whole process (target for the command: <= 1.20).
# Both saved files are checked against the original bytes.
#
# The FAT32 image (one 1 GiB file of random bytes on 4 KiB clusters, made
# sparse with mkfs.fat and mtools) and the saved files go into a folder of
# their own under $TMPDIR (default /tmp), removed at the end unless KEEP=1.
# RECOVERY_SAVE_BENCH_IMAGE names an image to use instead (one with BIG.BIN
# in its root, as bench/engine/fat/compare_fls.sh keeps in
# $TMPDIR/recovery-fat-bench/big.img); it is never removed.
#
#   bench/ui/compare_save.sh [path/to/build/bin]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
rprobe=$bin/rprobe
window=$bin/ui_mainform_bench
runs=${RUNS:-5}
export MTOOLS_SKIP_CHECK=1

for tool in mkfs.fat mcopy fsck.fat sha256sum awk sort; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
for program in "$rprobe" "$window"; do
  [ -x "$program" ] || { echo "not found: $program (build first or pass the folder)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/recovery-save-bench.XXXXXX")
cleanup() {
  if [ "${KEEP:-0}" = 1 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

image=${RECOVERY_SAVE_BENCH_IMAGE:-}
want=""
if [ -z "$image" ]; then
  image=$work/big.img
  echo "making $image ..." >&2
  head -c $((1 << 30)) /dev/urandom >"$work/big.bin"
  want=$(sha256sum <"$work/big.bin" | cut -d' ' -f1)
  mkfs.fat -C -F 32 -s 8 "$image" $((1100 * 1024)) >/dev/null
  mcopy -i "$image" "$work/big.bin" ::/BIG.BIN
  fsck.fat -n "$image" >/dev/null
  rm -f "$work/big.bin"
fi
[ -f "$image" ] || { echo "no image at $image" >&2; exit 1; }

out_rprobe=$work/rprobe
out_window=$work/window
mkdir -p "$out_rprobe" "$out_window"

now() { date +%s.%N; }
# timed VARIABLE COMMAND...: removes both outputs, writes back what is dirty,
# then runs the command (output dropped) and appends its wall seconds to the
# array VARIABLE.
timed() {
  local -n times=$1
  shift
  rm -f "$out_rprobe/BIG.BIN" "$out_window/BIG.BIN"
  sync
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  times+=("$(awk "BEGIN { print $end - $start }")")
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_rprobe() { "$rprobe" save "$image" "$out_rprobe" --path BIG.BIN; }
# The benchmark's own figure of each run (milliseconds, CSV) goes to this file.
inner_csv=$work/window.csv
run_window() {
  RECOVERY_SAVE_BENCH_IMAGE=$image RECOVERY_SAVE_BENCH_DEST=$out_window \
    "$window" --benchmark_filter='^BM_SaveFromWindow' --benchmark_format=csv --benchmark_out_format=csv \
    --benchmark_out="$inner_csv.run"
  cat "$inner_csv.run" >>"$inner_csv"
}

# Read the image once, so that neither side pays for the first read.
cat "$image" >/dev/null

t_rprobe=()
t_window=()
ignored=()
timed ignored run_rprobe
timed ignored run_window
: >"$inner_csv"
for _ in $(seq "$runs"); do
  timed t_rprobe run_rprobe
  timed t_window run_window
done

# The window's last run kept its file; rprobe saves once more. Both must
# hold the original bytes.
got_window=$(sha256sum <"$out_window/BIG.BIN" 2>/dev/null | cut -d' ' -f1) || true
run_rprobe >/dev/null 2>&1 || true
got_rprobe=$(sha256sum <"$out_rprobe/BIG.BIN" 2>/dev/null | cut -d' ' -f1) || true
[ -n "$got_rprobe" ] || { echo "rprobe saved nothing" >&2; exit 1; }
[ -n "$want" ] || want=$got_rprobe
[ "$got_rprobe" = "$want" ] || { echo "rprobe saved other bytes" >&2; exit 1; }
[ "$got_window" = "$want" ] || { echo "the window saved other bytes (or nothing)" >&2; exit 1; }

# What the benchmark measured in each counted run: the command from "Save
# to" on (real_time, milliseconds), and from the confirmed save dialog on
# (the counter after_dialog_s).
column() {
  awk -F, -v want="$1" -v scale="$2" '
    /^name,/ { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); if ($i == want) col = i } next }
    /^"BM_SaveFromWindow/ && col { print $col * scale }' "$inner_csv"
}
mapfile -t t_inner < <(column real_time 0.001)
mapfile -t t_copy < <(column after_dialog_s 1)
[ "${#t_inner[@]}" -gt 0 ] && [ "${#t_copy[@]}" -gt 0 ] || { echo "the benchmark reported no figure" >&2; exit 1; }

m_rprobe=$(median "${t_rprobe[@]}")
m_window=$(median "${t_window[@]}")
m_inner=$(median "${t_inner[@]}")
m_copy=$(median "${t_copy[@]}")
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
printf 'runs: %d each, alternating\n' "$runs"
printf 'rprobe save (process):        median %.3f s (%s)\n' "$m_rprobe" "${t_rprobe[*]}"
printf 'window (process):             median %.3f s (%s)\n' "$m_window" "${t_window[*]}"
printf 'window, Save to (command):    median %.3f s (%s)\n' "$m_inner" "${t_inner[*]}"
printf 'window, after the dialog:     median %.3f s (%s)\n' "$m_copy" "${t_copy[*]}"
printf 'command / rprobe:             %s (target <= 1.20)\n' "$(ratio "$m_inner" "$m_rprobe")"
printf 'after the dialog / rprobe:    %s\n' "$(ratio "$m_copy" "$m_rprobe")"
printf 'process / rprobe:             %s (with the start-up of Qt and the window)\n' "$(ratio "$m_window" "$m_rprobe")"
