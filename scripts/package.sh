#!/usr/bin/env bash
# Builds Pellinor's packages into one folder (default build/packages):
#   pellinor_VERSION_amd64.deb           Debian/Ubuntu (CPack DEB from the release build)
#   Pellinor-VERSION-windows-x64.zip     Windows, portable (the windows build)
#   Pellinor-VERSION-setup.exe           Windows, setup program (NSIS)
# Only the programs are built (not the tests), in build/release and build/windows; a clean tree
# is configured first. Needs the packages of scripts/install-deps.sh.
#   scripts/package.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/packages}
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target pellinor_app pellinor-cli demo-board \
  pellinor_install_files
rm -rf build/release/packages
(cd build/release && cpack --config CPackConfig.cmake >/dev/null)

cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs" --target pellinor_windows_packages

mkdir -p "$out"
rm -f "$out"/pellinor_*.deb "$out"/Pellinor-*-windows-x64.zip "$out"/Pellinor-*-setup.exe
cp build/release/packages/pellinor_*.deb build/windows/packages/Pellinor-*.zip \
  build/windows/packages/Pellinor-*-setup.exe "$out"/
ls -l "$out"/pellinor_*.deb "$out"/Pellinor-*
