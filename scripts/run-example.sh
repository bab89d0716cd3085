#!/usr/bin/env bash
# One command from a bare Debian 12 machine to a real backup of the bundled example:
# install, build, copy examples/source into a work folder, run the example settings file
# unattended (twice: the second run finds nothing to copy), and print the log it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${KIV_BUILD_DIR:-$root/build}

work=${KIVBACKUP_EXAMPLE:-$build/example}
rm -rf "$work"
mkdir -p "$work"
cp -a "$root/examples/source" "$work/source"
export KIVBACKUP_EXAMPLE=$work

echo "== $root/examples/example.lbk"
"$build/kivsettings" "$root/examples/example.lbk"
for run in 1 2; do
  echo "== KivBackup -AUTO (run $run)"
  "$build/KivBackup" "-AUTO:$root/examples/example.lbk" "-ENV:$root/examples/example.env"
done
echo "== $work/backup"
(cd "$work/backup" && find . -type f | sort)
echo "== $work/Log.txt"
iconv -f UTF-16 -t UTF-8 "$work/Log.txt"
