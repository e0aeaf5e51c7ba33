#!/usr/bin/env bash
# The Windows setup program under Wine (run by scripts/test-packages.sh inside
# cmake/wine-session.sh, in a fresh prefix): a silent install into Program Files with its
# Start-menu entries; the installed pellinor-cli.exe prints the version, learns a scheme from the
# installed test board into the user's AppData and reads the board back; the installed
# Pellinor.exe shows its main dialog (screenshot); the silent uninstaller removes the program and
# its entries and keeps the user's schemes.
#   test-windows-setup.sh SETUP_EXE VERSION SCREENSHOT_DIR
set -euo pipefail
setup=$1
version=$2
shots=$3
fail() {
  echo "FAIL (Windows): $*" >&2
  exit 1
}
step() { echo "== $*"; }
pids=()
work=$(mktemp -d)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

step "$(basename "$setup") /S"
wine "$setup" /S || fail "the setup program failed"
program=$(winepath -u 'C:\Program Files\Pellinor')
menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Pellinor')
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")
for file in Pellinor.exe pellinor-cli.exe win32-test-board.exe ReadMe.html uninstall.exe \
  images/main-dialog-record.png images/study-dialog.png; do
  [ -f "$program/$file" ] || fail "not installed: $file ($(ls -R "$program" 2>&1))"
done
for entry in "Pellinor 象棋助手" "演示棋盘" "使用说明" "卸载 Pellinor"; do
  [ -f "$menu/$entry.lnk" ] || fail "no Start-menu entry $entry ($(ls "$menu" 2>&1))"
done

cli() { wine "$program/pellinor-cli.exe" "$@" | tr -d '\r'; }
[ "$(cli --version)" = "pellinor-cli $version" ] || fail "--version: $(cli --version)"

step "the installed pellinor-cli.exe learns and reads the installed test board"
wine "$program/win32-test-board.exe" --title "安装 棋盘" --left 0 --top 0 &
pids+=($!)
board=""
for _ in $(seq 150); do
  board=$(cli windows | awk -F'\t' '$3 == "安装 棋盘" { print $1 }')
  [ -n "$board" ] && break
  sleep 0.1
done
[ -n "$board" ] || fail "the test board is not in the window list: $(cli windows)"
sleep 0.5
cli learn --window "$board" --name "安装方案" || fail "learn"
scheme=$appdata/Pellinor/data/安装方案
[ -f "$scheme" ] || fail "no scheme in AppData: $(find "$appdata" -path '*Pellinor*')"
[ ! -e "$program/data" ] || fail "a data folder beside the installed programs"
cli read --window "$board" --scheme "安装方案" >"$work/read.txt" || fail "read"
cat >"$work/opening.txt" <<'POSITION'
0 1 2 3 4 3 2 1 0
14 14 14 14 14 14 14 14 14
14 5 14 14 14 14 14 5 14
6 14 6 14 6 14 6 14 6
14 14 14 14 14 14 14 14 14
14 14 14 14 14 14 14 14 14
13 14 13 14 13 14 13 14 13
14 12 14 14 14 14 14 12 14
14 14 14 14 14 14 14 14 14
7 8 9 10 11 10 9 8 7
POSITION
diff "$work/opening.txt" "$work/read.txt" || fail "read gave another position"

step "the installed Pellinor.exe shows its main dialog"
wine "$program/Pellinor.exe" &
app=$!
pids+=("$app")
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Pellinor$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Pellinor"
sleep 1
import -window root "$shots/windows-main-dialog.png"
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()

step "uninstall.exe /S"
wine "$program/uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself in the temporary folder and returns at once; it
# removes the files, then the Start-menu entries, then the uninstall entry of the registry.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellinor'
registered() { wine reg query "$key" >/dev/null 2>&1; }
for _ in $(seq 60); do
  if [ ! -e "$program" ] && [ ! -e "$menu" ] && ! registered; then break; fi
  sleep 0.5
done
[ ! -e "$program" ] || fail "left in Program Files: $(ls -R "$program")"
[ ! -e "$menu" ] || fail "left in the Start menu: $(ls "$menu")"
registered && fail "the uninstall entry is still in the registry"
[ -f "$scheme" ] || fail "the uninstaller removed the user's scheme"
echo "Windows setup: all tests passed"
