#!/usr/bin/env bash
# Builds Pellinor and runs every test: the release build (unit, x11, gui and e2e tests; the X
# tests start their own Xvfb), the logic's tests under ASan+UBSan and the threaded ones under TSan,
# then the Windows build (mingw-w64) with its tests under Wine (each starts its own Xvfb and
# wineserver in a Wine prefix under build/windows), and each fuzz target for a minute
# (PELLINOR_FUZZ_SECONDS); then the packages (scripts/package.sh, scripts/test-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j 2 --timeout 1800

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The first sanitizer report ends the test (the build also stops UBSan from recovering).
ASAN_OPTIONS="abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --test-dir build/asan --output-on-failure -L unit --timeout 900

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -L threads --timeout 900

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --test-dir build/windows --output-on-failure -L wine --timeout 900

scripts/fuzz.sh "${PELLINOR_FUZZ_SECONDS:-60}"

# The packages as users install them: the .deb installed and removed again with apt-get, the
# Windows setup program under Wine.
scripts/package.sh build/packages
scripts/test-packages.sh build/packages
