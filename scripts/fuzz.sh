#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined-behaviour
# sanitizers) in build-fuzz/ (or $KIV_FUZZ_BUILD_DIR) and runs each for a bounded time.
#
#   scripts/fuzz.sh                 every target, one after the other
#   scripts/fuzz.sh ZipFileFuzz     just that one (several names may follow)
#
# KIV_FUZZ_SECONDS (default 60) is the time per target. Each target starts from a copy of
# its seeds (fuzz/corpus/<target>/) kept in build-fuzz/corpus/<target>/, which grows from
# run to run; inputs that crash, leak, hang (10 s) or trip a sanitizer are written to
# build-fuzz/artifacts/<target>/. The exit status is 1 when any target found one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${KIV_FUZZ_SECONDS:-60}

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_BUILD_FUZZ=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  echo "== $target: ${seconds}s"
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=1024 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      >"$build/$target.log" 2>&1 &
  pid=$!
  wait "$pid" || status=$?
  # A crashed target cannot remove its scratch folder itself.
  rm -rf "/tmp/kivfuzz-$pid"
  grep -E '^(stat::|#[0-9]+ +DONE|Done )' "$build/$target.log" | tr '\n' ' ' || true
  echo
  if [ "$status" -ne 0 ]; then
    echo "$target: found a failure (exit $status); see $build/$target.log and $artifacts/"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]}"
  exit 1
fi
echo "fuzzing found nothing in: ${targets[*]}"
