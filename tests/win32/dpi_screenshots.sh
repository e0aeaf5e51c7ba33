#!/usr/bin/env bash
# Screenshots of Pellinor.exe at a given DPI for a person to look at (run inside wine-session.sh,
# on a Wine prefix of its own: the DPI is set in that prefix's registry):
#   dpi_screenshots.sh BIN_DIR WORK_DIR DPI
# Leaves in WORK_DIR: main-DPI.png (the main dialog at start), game-DPI.png (a record run with
# the analysis engine, four moves in), quit-DPI.png (the quit question during that run),
# engine-box-DPI.png (a message box: no engine chosen) and play-DPI.png (the play panel after the
# run). Driven with xdotool; dialog_probe.exe tells where
# the controls are. BOARD_LEFT (default 1000) places the test board right of the dialog, which is
# about 1340 pixels wide at 144 DPI and must not cover it. For example:
#   cmake/wine-session.sh build/windows/wine-prefix-144 bash tests/win32/dpi_screenshots.sh \
#     build/windows/bin build/windows/shots 144
# (wine-session.sh's screen is 1600 pixels wide: at 144 DPI the board then lies partly beyond it
# unless BOARD_LEFT is set and the screen made wider.)
set -euo pipefail
bin=$1
work=$2
dpi=$3
rm -rf "$work/app"
mkdir -p "$work/app/data"
cp "$bin/Pellinor.exe" "$work/app/"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
  /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
# shellcheck source=tests/win32/xdotool_lib.sh
source "$(dirname "$0")/xdotool_lib.sh"
shot() {
  sleep 0.5
  import -window root "$work/$1-$dpi.png"
}

wine "$bin/win32-test-board.exe" --title 棋盘 --left "${BOARD_LEFT:-1000}" --top 0 --fixed-size &
board=$!
until_ok probe 0 棋盘 || fail "no test board"
sleep 0.5
id=$(wine "$bin/pellinor-cli.exe" windows | tr -d '\r' | awk -F'\t' '$3 == "棋盘" { print $1 }')
wine "$bin/pellinor-cli.exe" learn --window "$id" --name 方案 --data "$work/app/data" >/dev/null ||
  fail "no scheme learned"

wine "$work/app/Pellinor.exe" &
app=$!
trap 'kill $app $board 2>/dev/null' EXIT
until_ok probe 1038 || fail "no Pellinor dialog"
shot main

read -r left top width height _ <<<"$(probe 1003)"
xdotool mousemove $((left + width / 2)) $((top + height - 10)) click 1 key Home
sleep 0.3
click 1020
click 1038 8
click 1071
xdotool type --delay 10 "Z:${bin//\//\\}\\test-engine.exe"
click 1070 8
click 1009
sleep 1
move 棋盘 7 1 7 4
move 棋盘 0 7 2 6
move 棋盘 9 7 7 6
move 棋盘 0 8 0 7
sleep 1.5
shot game
click 1042
xdotool key alt+F4
until_ok probe 2 "退出 Pellinor" || fail "no question on Alt+F4 during the run"
shot quit
click 2 "" "退出 Pellinor"
click 1010
until_ok probe 1 消息 || fail "no end message"
click 1 "" 消息
click 1034
xdotool key End Return
sleep 0.5
# Enter then starts a play run, which asks for the engine first (a message box of ours).
until_ok probe 1 错误 || fail "no question for the engine program"
shot engine-box
[ "$(text 1 错误)" = 确定 ] || fail "the message box's button says '$(text 1 错误)'"
click 1 "" 错误
enabled() { [ "$(probe "$1" | awk '{ print $6 }')" = 1 ]; }
for id in 1064 1066 1067 1068; do enabled $id || fail "control $id is off after the run"; done
shot play
echo "screenshots: $work/{main,game,quit,engine-box,play}-$dpi.png"
