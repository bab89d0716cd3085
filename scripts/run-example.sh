#!/usr/bin/env bash
# One command from a bare Debian 12 machine to the suite at work on the bundled example:
# install, build, then read the example settings file back as the programs see it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${KIV_BUILD_DIR:-$root/build}
"$build/kivsettings" "$root/examples/example.lbk"
