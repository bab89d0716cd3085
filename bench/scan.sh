#!/usr/bin/env bash
# Scan speed against find on the same tree, warm cache.
#
#   bench/scan.sh [TREE] [KIVSCAN]
#
# TREE defaults to $TMPDIR/kivscan-bench-tree and is created when missing: 100,000 files
# in 1,440 folders (40 top folders of 35 sub-folders each). KIVSCAN is the kivscan
# program; by default the newest one under the repository's build folders.
# Prints the median wall time of each tool over ROUNDS runs (default 7, alternating) and
# the ratio kivscan / find.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=${1:-${TMPDIR:-/tmp}/kivscan-bench-tree}
kivscan=${2:-${KIVSCAN:-}}
rounds=${ROUNDS:-7}

if [[ -z "$kivscan" ]]; then
  kivscan=$(ls -t "$here"/../build*/bench/kivscan 2>/dev/null | head -n 1 || true)
fi
if [[ -z "$kivscan" || ! -x "$kivscan" ]]; then
  echo "kivscan not found: build the target kivscan or pass its path" >&2
  exit 1
fi

if [[ ! -f "$tree/.complete" ]]; then
  echo "creating $tree ..." >&2
  rm -rf "$tree"
  mkdir -p "$tree"
  perl -e '
    use strict;
    my $root = shift;
    my $count = 0;
    my $content = "x" x 4096;
    sub files {
      my ($dir, $n) = @_;
      for my $i (1 .. $n) {
        my $name = sprintf("%s/file%05d.dat", $dir, $i);
        open(my $out, ">", $name) or die "$name: $!";
        print $out substr($content, 0, ($count * 37) % 4096);
        close($out);
        ++$count;
      }
    }
    for my $top (1 .. 40) {
      my $t = sprintf("%s/top%02d", $root, $top);
      mkdir $t or die "$t: $!";
      files($t, 50);
      for my $sub (1 .. 35) {
        my $s = sprintf("%s/sub%02d", $t, $sub);
        mkdir $s or die "$s: $!";
        files($s, 70);
      }
    }
    print STDERR "$count files\n";
  ' "$tree"
  touch "$tree/.complete"
fi

now_ns() { date +%s%N; }

# Warm the cache (and check that both tools agree on the count).
find_count=$(find "$tree" -type f | wc -l)
"$kivscan" "$tree" >/dev/null
echo "tree: $tree ($find_count files)"
"$kivscan" "$tree"

find_times=()
kiv_times=()
for ((round = 0; round < rounds; ++round)); do
  start=$(now_ns)
  find "$tree" -printf '%s %T@\n' >/dev/null
  find_times+=($(( $(now_ns) - start )))
  start=$(now_ns)
  "$kivscan" "$tree" >/dev/null
  kiv_times+=($(( $(now_ns) - start )))
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
find_median=$(median "${find_times[@]}")
kiv_median=$(median "${kiv_times[@]}")
awk -v f="$find_median" -v k="$kiv_median" -v n="$rounds" 'BEGIN {
  printf "find    median %8.1f ms (%d runs)\n", f / 1e6, n
  printf "kivscan median %8.1f ms (%d runs)\n", k / 1e6, n
  printf "ratio kivscan/find %.2f\n", k / f
}'
