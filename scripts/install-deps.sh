#!/usr/bin/env bash
# Installs everything the suite needs to build, test and benchmark on Debian 12.
# Does nothing when every package is already there, so it is safe to run before every build.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libcrypto++-dev zlib1g-dev libpcre2-dev libarchive-dev libacl1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n libqt6svg6 fonts-noto-cjk
  xvfb xauth desktop-file-utils shared-mime-info xdg-utils
  rsync zip unzip python3 time locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
