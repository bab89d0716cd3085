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
# shot SCALE OUTPUT PROGRAM ARGS...: runs the drawing program with fresh settings, data and
# caches in the temporary HOME (other files there, such as the decode sample, stay).
shot() {
  local scale=$1 output=$2
  shift 2
  rm -rf "$home"/.config "$home"/.local "$home"/.cache
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale LANG=ja_JP.UTF-8 \
    "$@"
  echo "docs/$(basename "$output")"
}
for scale in 1 2; do
  out=$root/docs/mainwindow-$((scale * 100)).png
  shot "$scale" "$out" "$build/kivscreenshot" "$out" "$root/examples/example.lbk"
done
# The preview and the result window of a small sample run, at 100 %.
for window in preview result; do
  shot 1 "$root/docs/$window-window.png" "$build/kivscreenshot" -$window "$root/docs/$window-window.png"
done
# The environment and function-selection dialogs, at 100 %.
for dialog in environ functions; do
  shot 1 "$root/docs/$dialog-dialog.png" "$build/kivscreenshot" "--$dialog" "$root/docs/$dialog-dialog.png"
done
# The entry dialogs over the example's first entry, at 100 %.
for dialog in backupset backupdetails backupfile; do
  shot 1 "$root/docs/$dialog.png" "$build/kivscreenshot" -dialog=$dialog "$root/docs/$dialog.png" \
    "$root/examples/example.lbk"
done
# The windows of a visible run, at 100 %.
for window in progress simpleresult; do
  shot 1 "$root/docs/$window-100.png" "$build/kivscreenshot" "--$window" "$root/docs/$window-100.png"
done
# KivDecode's window over a destination that holds a few decoded files and a folder.
decoded=$home/復号先
for scale in 1 2; do
  rm -rf "$decoded"
  mkdir -p "$decoded/写真 2024"
  printf 'x' >"$decoded/見積書.xlsx"
  printf 'x' >"$decoded/議事録.docx"
  printf 'x' >"$decoded/notes.txt"
  out=$root/docs/decodewindow-$((scale * 100)).png
  shot "$scale" "$out" "$build/kivdecodeshot" "$out" "$decoded"
done
# KivRestore's window, with a settings file chosen.
shot 1 "$root/docs/restore-window.png" "$build/kivrestoreshot" "$root/docs/restore-window.png" \
  "/home/user/バックアップ.lbk"
