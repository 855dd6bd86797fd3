#!/usr/bin/env bash
# Compares `mailprobe list` with Python's mailbox.mbox on one mbox file of
# COUNT messages (default 100000) of about 10.5 KiB each (about 1 GiB; every
# 10th message has an attachment, every 3rd has its subject and sender name in
# RFC 2047 encoded words), made once with Python's mailbox module and kept in
# $TMPDIR/postvane-mbox-bench (default /tmp). Both sides decode the subjects.
# Checks that both list the same messages (date, sender, subject, attachment
# count), then prints the best of RUNS runs (default 3) of each, the ratio
# and mailprobe's peak memory per message (max RSS from /usr/bin/time -v).
#
#   bench/postvane/compare_mbox.sh [path/to/mailprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mailprobe=${1:-$here/../../build/bin/mailprobe}
runs=${RUNS:-3}
count=${COUNT:-100000}
cache=${TMPDIR:-/tmp}/postvane-mbox-bench

for tool in python3 /usr/bin/time awk cmp; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$mailprobe" ] || { echo "mailprobe not found at $mailprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache"

store=$cache/mails$count-encoded.mbox
if [ ! -f "$store" ]; then
  echo "making $store ..." >&2
  python3 "$here/../../tests/postvane/make_mbox.py" "$store.part" "$count" --size 10500 --attach-every 10 \
    --encoded-every 3
  mv "$store.part" "$store"
fi
echo "store: $store, $(($(stat -c %s "$store") / 1048576)) MiB, $count messages"

cat "$store" >/dev/null
"$mailprobe" list "$store" --client netscape | cut -f2- >"$cache/ours.txt"
python3 "$here/mbox_list.py" "$store" | cut -f2- >"$cache/theirs.txt"
if ! cmp -s "$cache/ours.txt" "$cache/theirs.txt"; then
  echo "mailprobe and Python's mailbox disagree:" >&2
  diff "$cache/ours.txt" "$cache/theirs.txt" | head >&2
  exit 1
fi
echo "messages listed: $(wc -l <"$cache/ours.txt") (mailprobe and Python's mailbox agree)"

# shellcheck source=../support/besttime.sh
source "$here/../support/besttime.sh"
PREPARE=()

best t_ours "$mailprobe" list "$store" --client netscape
best t_python python3 "$here/mbox_list.py" "$store"
rss_kib=$( { /usr/bin/time -v "$mailprobe" list "$store" --client netscape >/dev/null; } 2>&1 |
  awk -F': ' '/Maximum resident set size/ { print $2 }')
printf 'mailprobe list:  %.3f s\nPython mailbox:  %.3f s\nPython / mailprobe: %.1f (target >= 10)\n' \
  "$t_ours" "$t_python" "$(calc "$t_python / $t_ours")"
printf 'mailprobe max RSS: %d KiB, %.0f bytes per message (target < 300)\n' "$rss_kib" \
  "$(calc "$rss_kib * 1024 / $count")"
