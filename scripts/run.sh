#!/usr/bin/env bash
# Builds Pellinor and starts it. With --demo (or when no display is set, on a fresh Xvfb shown
# nowhere) a demo board is started beside it as a window to learn from and follow.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/bin
if [ ! -x "$bin/pellinor" ]; then
  echo "Pellinor's application is not built yet; the library and tools are in $bin." >&2
  exit 0
fi
demo=0
[ "${1:-}" = "--demo" ] && demo=1
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY is set: start Pellinor from a desktop session (or run it under Xvfb)." >&2
  exit 1
fi
pids=()
if [ "$demo" = 1 ] && [ -x "$bin/demo-board" ]; then
  "$bin/demo-board" & pids+=($!)
fi
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
"$bin/pellinor"
