#!/usr/bin/env bash
# Pictures for docs/: the main window with the bundled example at 100 % and 200 % scale,
# then the dialogs and windows at 100 %, KivDecode's window at both scales and
# KivRestore's window. Drawn off screen (no display needed) with the Noto CJK fonts of the
# machine, in a temporary HOME so the user's own window state stays untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$root/build}
cmake --build "$build" --target kivscreenshot kivdecodeshot kivrestoreshot >/dev/null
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
# The preview and the result window of a small sample run, at 100 %.
for window in preview result; do
  rm -rf "$home"/*
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen LANG=ja_JP.UTF-8 \
    "$build/kivscreenshot" -$window "$root/docs/$window-window.png"
  echo "docs/$window-window.png"
done
# The environment and function-selection dialogs, at 100 %.
for dialog in environ functions; do
  rm -rf "$home"/*
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen LANG=ja_JP.UTF-8 \
    "$build/kivscreenshot" "--$dialog" "$root/docs/$dialog-dialog.png"
  echo "docs/$dialog-dialog.png"
done
# The entry dialogs over the example's first entry, at 100 %.
for dialog in backupset backupdetails backupfile; do
  rm -rf "$home"/*
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen LANG=ja_JP.UTF-8 \
    "$build/kivscreenshot" -dialog=$dialog "$root/docs/$dialog.png" "$root/examples/example.lbk"
  echo "docs/$dialog.png"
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
# The windows of a visible run, at 100 %.
for window in progress simpleresult; do
  rm -rf "$home"/*
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen LANG=ja_JP.UTF-8 \
    "$build/kivscreenshot" "--$window" "$root/docs/$window-100.png"
  echo "docs/$window-100.png"
done
# KivRestore's window, with a settings file chosen.
rm -rf "$home"/*
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
  QT_QPA_PLATFORM=offscreen LANG=ja_JP.UTF-8 \
  "$build/kivrestoreshot" "$root/docs/restore-window.png" "/home/user/バックアップ.lbk"
echo "docs/restore-window.png"
