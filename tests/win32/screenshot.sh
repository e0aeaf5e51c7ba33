#!/usr/bin/env bash
# Takes a screenshot of Pellinor.exe's main dialog beside a test board (run inside
# wine-session.sh), for a person to look at: screenshot.sh BIN_DIR OUTPUT.png
set -euo pipefail
bin=$1
output=$2
wine "$bin/win32-test-board.exe" --title "演示棋盘" --left 900 --top 0 &
board=$!
sleep 1
wine "$bin/Pellinor.exe" &
app=$!
trap 'kill $board $app 2>/dev/null' EXIT
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Pellinor"' && break
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Pellinor"' || { echo "FAIL: no Pellinor window" >&2; exit 1; }
sleep 1
import -window root "$output"
[ -s "$output" ] || { echo "FAIL: no screenshot" >&2; exit 1; }
echo "screenshot: $output"
