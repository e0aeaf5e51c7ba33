#!/usr/bin/env bash
# Pellinor.exe driven by real mouse and keyboard input from xdotool (run inside wine-session.sh):
# the "忽略" box turns the live window's controls off and on; a record run picks a test board from
# the list, follows four moves clicked on the board and saves them through the save dialog as the
# XQF record the Linux build writes; Alt+F4 during the run asks before quitting; the mode box
# switches to the battle panel. Screenshots of the game panel and the question are left in WORK_DIR.
# dialog_probe.exe tells where the controls are and their state.
#   xdotool_test.sh BIN_DIR WORK_DIR
set -euo pipefail
bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work/app/data"
cp "$bin/Pellinor.exe" "$work/app/"
# shellcheck source=tests/win32/xdotool_lib.sh
source "$(dirname "$0")/xdotool_lib.sh"

# A board to follow and the scheme learned from it, in the data folder beside the copied program.
wine "$bin/win32-test-board.exe" --title 棋盘 --left 900 --top 0 --fixed-size &
board=$!
until_ok probe 0 棋盘 || fail "no test board"
sleep 0.5
id=$(wine "$bin/pellinor-cli.exe" windows | tr -d '\r' | awk -F'\t' '$3 == "棋盘" { print $1 }')
wine "$bin/pellinor-cli.exe" learn --window "$id" --name 方案 --data "$work/app/data" ||
  fail "no scheme learned"

wine "$work/app/Pellinor.exe" &
app=$!
trap 'kill $app $board 2>/dev/null' EXIT
for _ in $(seq 100); do probe 1038 >/dev/null 2>&1 && break; sleep 0.1; done
probe 1038 >/dev/null || fail "no Pellinor dialog"

[ "$(state 1021)" = 11 ] || fail "the live window's >> starts off"
click 1038 8  # the box itself, at the left of "忽略"
[ "$(state 1021)" = 10 ] || fail "checking 忽略 left the live window's >> on: $(state 1021)"
[ "$(state 1024)" = 10 ] || fail "checking 忽略 left the live window's scheme box on"
click 1038 8
[ "$(state 1021)" = 11 ] || fail "unchecking 忽略 left the live window's >> off"

# Record: the board's row (the only other program's window), ">>", ignore the live window, start.
read -r left top width height _ <<<"$(probe 1003)"
xdotool mousemove $((left + width / 2)) $((top + height - 10)) click 1 key Home
sleep 0.3
click 1020
[ "$(text 1022)" = 棋盘 ] || fail "picking showed '$(text 1022)'"
[ "$(text 1023)" = 方案 ] || fail "the scheme box shows '$(text 1023)'"
click 1038 8
click 1009
[ "$(state 1009)" = 10 ] || fail "Start did not start a run"
sleep 1
move 棋盘 7 1 7 4
move 棋盘 0 7 2 6
move 棋盘 9 7 7 6
move 棋盘 0 8 0 7
# The game panel, for a person to look at; Alt+F4 during the run asks first, and 取消 keeps it.
import -window root "$work/pellinor-game.png"
[ "$(text 1042)" = "对局窗口的棋谱（红方走）" ] || fail "the game panel's heading is '$(text 1042)'"
click 1042
xdotool key alt+F4
until_ok probe 2 "退出 Pellinor" || fail "no question on Alt+F4 during the run"
import -window root "$work/pellinor-quit.png"
click 2 "" "退出 Pellinor"
[ "$(state 1010)" = 11 ] || fail "the run did not go on after 取消"
click 1010
until_ok probe 1 消息 || fail "no end message; Start is $(state 1009)"
click 1 "" 消息
save_usable() { [ "$(state 1037)" = 11 ]; }
until_ok save_usable || fail "Save stayed off after the run"

# Save through the save dialog, typing the file's name.
click 1037
until_ok probe 1 保存棋谱文件 || fail "no save dialog"
sleep 0.5
xdotool type --delay 20 "Z:${work//\//\\}\\game.xqf"
xdotool key Return
until_ok probe 1 保存成功 || fail "no saved message; files: $(ls "$work")"
click 1 "" 保存成功
cmp "$work/game.xqf" "$bin/opening_moves.xqf" || fail "the saved record differs"

[ "$(shown 1030)" = 0 ] || fail "the battle panel shows at start"
click 1034
xdotool key Down Return
sleep 0.5
[ "$(state 1030)" = 11 ] || fail "choosing 对战模式 did not show the battle panel: $(state 1030)"
[ "$(shown 1020)" = 0 ] || fail "the record panel stayed"
echo "xdotool_test: passed"
