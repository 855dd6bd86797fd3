#!/usr/bin/env bash
# Starts the built `recovery` on a virtual X display with a fresh home and
# settings folder and saves screenshots of what it shows at start-up into
# OUTDIR: splash.png, language.png (the language dialog of the first
# start), welcome.png (when the branding shows a welcome dialog) and
# main.png. Then, when build/bin/uishots is built, makes a small FAT image
# (folders and files, some deleted, names with umlauts) and runs uishots in
# English, German and Japanese on the same display: the dialogs that
# start-up does not open (drivedlg-en.png, find-ge.png, ...), the file
# viewer's pages (viewer-text-LANG.png, viewer-rtf-LANG.png,
# viewer-hex-LANG.png, viewer-image-LANG.png), the drive dialog with the
# image's drive selected (drivedlg-image-LANG.png) and the main window
# browsing the drive's Deleted folder (main-browsing-LANG.png).
# The splash window stays RECOVERY_SPLASH_MS milliseconds (2500 unless set).
#   tools/screenshots.sh OUTDIR
# Needs Xvfb, ImageMagick (import), xdotool, mkfs.fat and mtools
# (tools/install-deps.sh).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/app/recovery
uishots=$root/build/bin/uishots
mkdir -p "$1"
outdir=$(cd "$1" && pwd)
if [ ! -x "$program" ]; then
  echo "$program is missing; run tools/build.sh first" >&2
  exit 1
fi
for tool in Xvfb import xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; run tools/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to a pipe.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$displayfd" display_number
export DISPLAY=":$display_number"

mkdir -p "$work/home" "$work/cwd" "$work/runtime"
chmod 0700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb RECOVERY_SPLASH_MS=${RECOVERY_SPLASH_MS:-2500}
log=$work/cwd/zqv_session_log.txt

# Waits until the session log holds the text (at most 60 s).
wait_for_log() {
  for _ in $(seq 600); do
    grep -qF -- "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "recovery did not log '$1'" >&2
  return 1
}
# The id of the visible window whose title contains the text; empty when none.
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
shot() {
  import -window root "$outdir/$1.png"
  echo "saved $outdir/$1.png"
}

(cd "$work/cwd" && exec "$program" >"$work/recovery.out" 2>&1) &
app_pid=$!

wait_for_log "Recovery: creating/showing splash screen"
# Half the splash time, at most a second: a short splash is still on screen.
splash_ms=$RECOVERY_SPLASH_MS
[[ $splash_ms =~ ^[0-9]{1,4}$ ]] || splash_ms=2500
wait_ms=$((splash_ms / 2 < 1000 ? splash_ms / 2 : 1000))
sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
shot splash

wait_for_log "Recovery: Application.Run"
sleep 2
window=$(find_window "Choose language")
if [ -n "$window" ]; then
  shot language
  xdotool windowfocus --sync "$window" key Return
  sleep 2
fi
# The welcome dialogs: "Welcome to ..." and the standard one, whose caption
# is the short product name alone.
window=$(find_window "^Welcome to|^SALVIQ$")
if [ -n "$window" ]; then
  shot welcome
  xdotool windowfocus --sync "$window" key Escape
  sleep 1
fi
shot main

# A FAT volume to browse at $work/stick.img: live files in folders, a
# deleted file and a deleted folder with a file in it.
make_image() {
  local image=$work/stick.img files=$work/files
  mkdir -p "$files"
  for name in Bericht.doc Strand.jpg Notizen.txt Rechnung.pdf; do
    for i in $(seq 200); do echo "$name line $i"; done >"$files/$name"
  done
  # mtools takes the long names' characters from the locale.
  mt() { MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 "$@"; }
  mkfs.fat -C -n FOTOS "$image" 4096 >/dev/null
  mt mmd -i "$image" ::/Urlaub ::/Briefe ::/Alt
  mt mcopy -i "$image" "$files/Strand.jpg" ::/Urlaub/Strand.jpg
  mt mcopy -i "$image" "$files/Strand.jpg" "::/Urlaub/Möwe am Strand.jpg"
  mt mcopy -i "$image" "$files/Bericht.doc" "::/Briefe/Grüße an Jürgen.doc"
  mt mcopy -i "$image" "$files/Bericht.doc" ::/Bericht.doc
  mt mcopy -i "$image" "$files/Rechnung.pdf" "::/Überweisung März.pdf"
  mt mcopy -i "$image" "$files/Notizen.txt" ::/Alt/Notizen.txt
  mt mdel -i "$image" "::/Überweisung März.pdf" "::/Urlaub/Möwe am Strand.jpg"
  mt mdeltree -i "$image" ::/Alt
}

if [ ! -x "$uishots" ]; then
  echo "build/bin/uishots is not built; skipped the other dialogs"
elif ! command -v mkfs.fat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "mkfs.fat or mtools is missing; run tools/install-deps.sh" >&2
  exit 1
else
  make_image
  for lang in en ge ja; do
    "$uishots" "$outdir" --lang "$lang" --image "$work/stick.img"
  done
fi
