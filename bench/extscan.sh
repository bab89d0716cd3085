#!/usr/bin/env bash
# The extension picker's scan against what a user would type for the same answer
# (find, the extension cut off, upper-cased and sorted once), warm cache, and how soon
# the scan ends after a stop.
#
#   bench/extscan.sh [TREE] [KIVEXT]
#
# TREE defaults to $TMPDIR/kivext-bench-tree and is created when missing: 100,000 empty
# files with 40 different extensions in 1,000 folders. KIVEXT defaults to the newest
# kivext under the repository's build folders. ROUNDS (default 5) runs of each.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=${1:-${TMPDIR:-/tmp}/kivext-bench-tree}
kivext=${2:-${KIVEXT:-}}
rounds=${ROUNDS:-5}

if [[ -z "$kivext" ]]; then
  kivext=$(ls -t "$here"/../build*/bench/kivext 2>/dev/null | head -n 1 || true)
fi
if [[ -z "$kivext" || ! -x "$kivext" ]]; then
  echo "kivext not found: build the target kivext or pass its path" >&2
  exit 1
fi

if [[ ! -f "$tree/.complete" ]]; then
  echo "creating $tree ..." >&2
  rm -rf "$tree"
  python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
extensions = ["txt", "JPG", "png", "doc", "xlsx", "pdf", "c", "h", "cpp", "md"] * 4
for f in range(1000):
    folder = os.path.join(root, "top%02d" % (f % 32), "sub%04d" % f)
    os.makedirs(folder, exist_ok=True)
    for i in range(100):
        n = f * 100 + i
        ext = extensions[n % 40] + ("" if n % 40 < 10 else str(n % 40 // 10))
        open(os.path.join(folder, "file%06d.%s" % (n, ext)), "w").close()
PY
  touch "$tree/.complete"
fi

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

kiv_times=()
find_times=()
"$kivext" "$tree" >/dev/null  # warm the cache
for ((r = 0; r < rounds; ++r)); do
  start=$(now)
  "$kivext" "$tree" >/dev/null
  kiv_times+=("$(echo "$(now) - $start" | bc)")
  start=$(now)
  find "$tree" -type f | sed -n 's/.*\.\([^./]*\)$/\1/p' | tr 'a-z' 'A-Z' | sort -u >/dev/null
  find_times+=("$(echo "$(now) - $start" | bc)")
done
kiv=$(printf '%s\n' "${kiv_times[@]}" | median)
fnd=$(printf '%s\n' "${find_times[@]}" | median)
echo "kivext: $("$kivext" "$tree")"
printf 'median wall time  kivext %.3f s   find|sed|tr|sort -u %.3f s   ratio %.2f\n' \
  "$kiv" "$fnd" "$(echo "$kiv / $fnd" | bc -l)"
for delay in 50 200; do
  echo "stop after $delay ms: $("$kivext" "$tree" --stop "$delay")"
done
