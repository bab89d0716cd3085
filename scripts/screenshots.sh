#!/usr/bin/env bash
# Pictures of the main window with the bundled example and of KivDecode's window, at 100 %
# and 200 % scale, into docs/. Drawn off screen (no display needed) with the Noto CJK fonts
# of the machine, in a temporary HOME so the user's own window state stays untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
cmake --build "$build" --target kivscreenshot kivdecodeshot >/dev/null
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
# KivDecode's window over a destination that holds a few decoded files and a folder.
decoded=$home/復号先
for scale in 1 2; do
  rm -rf "$home"/.config "$decoded"
  mkdir -p "$decoded/写真 2024"
  printf 'x' >"$decoded/見積書.xlsx"
  printf 'x' >"$decoded/議事録.docx"
  printf 'x' >"$decoded/notes.txt"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale LANG=ja_JP.UTF-8 \
    "$build/kivdecodeshot" "$root/docs/decodewindow-$((scale * 100)).png" "$decoded"
  echo "docs/decodewindow-$((scale * 100)).png"
done
