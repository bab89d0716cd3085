#!/usr/bin/env bash
# One command from a bare Debian 12 machine to a passing test suite: install, build, test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
ctest --test-dir "${KIV_BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)"
