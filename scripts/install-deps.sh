#!/usr/bin/env bash
# Installs every Debian package Pellinor needs to build, run and test (idempotent).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libxcb1-dev libxcb-composite0-dev libxcb-shm0-dev libxcb-ewmh-dev libxcb-icccm4-dev
  libxcb-xtest0-dev libxcb-image0-dev libxcb-damage0-dev libxcb-res0-dev
  xvfb xauth xdotool xclip x11-utils imagemagick openbox
  fonts-noto-cjk fonts-arphic-uming
  xboard fairy-stockfish
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64
  dpkg-dev file nsis lintian desktop-file-utils appstream unzip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
