#!/usr/bin/env bash
# Pictures of the main window with the bundled example, at 100 % and 200 % scale, into
# docs/. Drawn off screen (no display needed) with the Noto CJK fonts of the machine, in a
# temporary HOME so the user's own window state stays untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
cmake --build "$build" --target kivscreenshot kivrestoreshot >/dev/null
fc-list :lang=ja family | grep -q "Noto Sans CJK JP" || {
  echo "screenshots: the font Noto Sans CJK JP is missing (scripts/install-deps.sh)" >&2
  exit 1
}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for scale in 1 2; do
  rm -rf "$home"/*
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale LANG=ja_JP.UTF-8 \
    "$build/kivscreenshot" "$root/docs/mainwindow-$((scale * 100)).png" \
    "$root/examples/example.lbk"
  echo "docs/mainwindow-$((scale * 100)).png"
done
# KivRestore's window, with a settings file chosen.
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
  QT_QPA_PLATFORM=offscreen LANG=ja_JP.UTF-8 \
  "$build/kivrestoreshot" "$root/docs/restore-window.png" "/home/user/バックアップ.lbk"
echo "docs/restore-window.png"
