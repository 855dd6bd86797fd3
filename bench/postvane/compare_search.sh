#!/usr/bin/env bash
# Compares the mail-store search (`mailprobe search FOLDER --client
# outlookexpress`, stores by their ".DBX" extension) with `find` making the
# same name test (-xdev -type f -iname '*.dbx') over one folder tree of COUNT
# empty files (default 1000000: 100 folders of 10 subfolders of 1,000 files,
# one in 100 a ".dbx" or ".DBX" file, some folders hidden). The tree is made
# once and kept in $TMPDIR/postvane-search-bench (default /tmp).
# Checks that both find the same stores, then prints the median of RUNS runs
# (default 5) of each, taken in turn, and the ratio.
#
#   bench/postvane/compare_search.sh [path/to/mailprobe]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mailprobe=${1:-$here/../../build/bin/mailprobe}
runs=${RUNS:-5}
count=${COUNT:-1000000}
cache=${TMPDIR:-/tmp}/postvane-search-bench

for tool in python3 find sort cmp awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$mailprobe" ] || { echo "mailprobe not found at $mailprobe (build first or pass its path)" >&2; exit 1; }
mkdir -p "$cache"

tree=$cache/tree$count
if [ ! -d "$tree" ]; then
  echo "making $tree ..." >&2
  rm -rf "$tree.part"
  python3 - "$tree.part" "$count" <<'EOF'
import os
import sys

root, count = sys.argv[1], int(sys.argv[2])
per_folder = 1000
folders = max(1, count // per_folder)
made = 0
for f in range(folders):
    top = ('.hidden%02d' if f % 10 == 9 else 'top%02d') % (f // 10)
    folder = os.path.join(root, top, 'sub%d' % (f % 10))
    os.makedirs(folder, exist_ok=True)
    for n in range(min(per_folder, count - made)):
        ext = ('.dbx' if n % 200 == 0 else '.DBX') if n % 100 == 0 else ('.txt' if n % 2 else '.eml')
        os.close(os.open(os.path.join(folder, 'file%04d%s' % (n, ext)), os.O_CREAT | os.O_WRONLY, 0o644))
    made += per_folder
EOF
  mv "$tree.part" "$tree"
fi
echo "tree: $tree, $(find "$tree" -type d | wc -l) folders, $count files"

"$mailprobe" search "$tree" --client outlookexpress | sort >"$cache/ours.txt"
find "$tree" -xdev -type f -iname '*.dbx' | sort >"$cache/theirs.txt"
if ! cmp -s "$cache/ours.txt" "$cache/theirs.txt"; then
  echo "mailprobe search and find disagree:" >&2
  diff "$cache/ours.txt" "$cache/theirs.txt" | head >&2
  exit 1
fi
echo "stores found: $(wc -l <"$cache/ours.txt") (mailprobe search and find agree)"

# shellcheck source=../support/besttime.sh
source "$here/../support/besttime.sh"
PREPARE=()

# In turn, so that both see the same state of the machine and the caches.
ours=() theirs=()
for _ in $(seq "$runs"); do
  runs=1 best one "$mailprobe" search "$tree" --client outlookexpress
  ours+=("$one")
  runs=1 best one find "$tree" -xdev -type f -iname '*.dbx'
  theirs+=("$one")
done
middle() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
t_ours=$(middle "${ours[@]}")
t_find=$(middle "${theirs[@]}")
printf 'mailprobe search:  %.3f s\nfind -iname:       %.3f s\nfind / mailprobe:  %.2f (target >= 1)\n' \
  "$t_ours" "$t_find" "$(calc "$t_find / $t_ours")"
