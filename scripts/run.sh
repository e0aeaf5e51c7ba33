#!/usr/bin/env bash
# Builds Pellinor and starts it. With --demo a demo board is started beside it first, as a window
# to learn a scheme from, to play on and to follow; it ends when Pellinor ends.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=0
case "${1:-}" in
  --demo) demo=1 ;;
  "") ;;
  *) echo "usage: scripts/run.sh [--demo]" >&2; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY is set: start Pellinor from an X11 desktop session (or under Xvfb)." >&2
  exit 1
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/bin
if [ ! -x "$bin/pellinor" ]; then
  echo "Pellinor's application was not built (is PELLINOR_BUILD_GUI off?)." >&2
  exit 1
fi
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
if [ "$demo" = 1 ]; then
  "$bin/demo-board" --title "演示棋盘" & pids+=($!)
  # Pellinor lists the windows it finds at start: wait until the board's window is there.
  if command -v xdotool >/dev/null; then
    for _ in $(seq 50); do
      xdotool search --name "演示棋盘" >/dev/null 2>&1 && break
      sleep 0.1
    done
  else
    sleep 1
  fi
fi
"$bin/pellinor"
