#!/usr/bin/env bash
# One command from a bare Debian 12 machine to a passing test suite: install, build, test.
# Then the same suite once more, built with AddressSanitizer and UBSan in build-asan/ (or
# $KIV_ASAN_BUILD_DIR), where any memory error, leak or undefined behaviour fails the test.
# KIV_SKIP_SANITIZE=1 leaves the sanitizer pass out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
ctest --test-dir "${KIV_BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)"

if [ "${KIV_SKIP_SANITIZE:-0}" = 1 ]; then
  echo "sanitizer pass skipped (KIV_SKIP_SANITIZE=1)"
  exit 0
fi
asan_build=${KIV_ASAN_BUILD_DIR:-$root/build-asan}
# Unoptimised: the instrumented build compiles in half the time of -O1, which outweighs
# the slower run of the tests; -g lets the reports name file and line.
KIV_BUILD_DIR=$asan_build KIV_BUILD_TYPE=Debug bash "$root/scripts/build.sh" \
  -DKIV_SANITIZE=ON -DKIV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g
# Every run is several times slower here: the crash test takes every third kill point (the
# normal pass above takes them all).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
KIV_KILL_POINT_STRIDE=3 \
  ctest --test-dir "$asan_build" --output-on-failure -j "$(nproc)"
