#!/usr/bin/env bash
# Tries the packages of scripts/package.sh as users get them (run as root; CI does, after the
# other tests):
#   - the portable Windows zip holds the programs, the user guide and its pictures;
#   - the .deb passes lintian (no errors), its desktop entry desktop-file-validate and its
#     AppStream file appstreamcli validate;
#   - it installs with apt-get; the installed pellinor-cli prints the version, learns a scheme
#     from the installed demo board and reads the board back, on a private Xvfb, with the scheme
#     in the user's data folder (a temporary HOME) and nothing beside the programs; the installed
#     application shows its main dialog (screenshot); apt-get remove leaves nothing under /usr;
#   - the Windows setup program installs silently under Wine in a temporary prefix
#     (scripts/test-windows-setup.sh).
# Screenshots go to PACKAGE_DIR/screenshots. Ends what it started by PID; removes the package.
#   scripts/test-packages.sh [PACKAGE_DIR]      (default build/packages)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=$(cd "${1:-build/packages}" && pwd)
version=$(sed -n 's/^project(Pellinor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$dir/pellinor_${version}_amd64.deb
setup=$dir/Pellinor-${version}-setup.exe
zip=$dir/Pellinor-${version}-windows-x64.zip
shots=$dir/screenshots
for file in "$deb" "$setup" "$zip"; do
  [ -f "$file" ] || { echo "test-packages: no $file (scripts/package.sh makes it)" >&2; exit 1; }
done
if dpkg-query -W -f='${Status}' pellinor 2>/dev/null | grep -q 'install ok installed'; then
  echo "test-packages: pellinor is installed already; remove it first" >&2
  exit 1
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

work=$(mktemp -d)
pids=()
installed=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y pellinor >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }
mkdir -p "$shots"

step "lintian, desktop-file-validate, appstreamcli"
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb" || fail "lintian"
dpkg-deb -x "$deb" "$work/deb"
desktop-file-validate "$work"/deb/usr/share/applications/*.desktop || fail "desktop entry"
appstreamcli validate --no-net "$work"/deb/usr/share/metainfo/*.metainfo.xml || fail "metainfo"

step "the portable zip holds the programs and the user guide"
unzip -Z1 "$zip" >"$work/zip.txt" || fail "unzip"
for file in Pellinor.exe pellinor-cli.exe win32-test-board.exe ReadMe.html \
  images/main-dialog-record.png images/study-dialog.png; do
  grep -qx "Pellinor-$version/$file" "$work/zip.txt" || fail "not in the zip: $file"
done

step "apt-get install $(basename "$deb")"
installed=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
dpkg-query -L pellinor >"$work/files.txt"
[ "$(/usr/bin/pellinor-cli --version)" = "pellinor-cli $version" ] ||
  fail "pellinor-cli --version: $(/usr/bin/pellinor-cli --version)"

# A user of our own: a fresh home, no XDG variables from outside.
export HOME=$work/home
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8

# -displayfd picks a free display and writes its number once the server is ready.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

step "the installed pellinor-cli learns and reads the installed demo board"
/usr/bin/pellinor-demo-board --title "安装测试 棋盘" &
pids+=($!)
board=""
for _ in $(seq 100); do
  board=$(pellinor-cli windows | awk -F'\t' '$3 == "安装测试 棋盘" { print $1 }')
  [ -n "$board" ] && break
  sleep 0.1
done
[ -n "$board" ] || fail "the demo board is not in the window list: $(pellinor-cli windows)"
pellinor-cli learn --window "$board" --name "演示棋盘" || fail "learn"
scheme=$HOME/.local/share/pellinor/data/演示棋盘
[ -f "$scheme" ] || fail "no scheme in the user's data folder: $(find "$HOME" -type f)"
pellinor-cli schemes | grep -qx "演示棋盘" || fail "schemes: $(pellinor-cli schemes)"
pellinor-cli read --window "$board" --scheme "演示棋盘" >"$work/read.txt" || fail "read"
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
XDG_DATA_HOME=$work/xdg pellinor-cli learn --window "$board" --name "另一个" || fail "learn (XDG)"
[ -f "$work/xdg/pellinor/data/另一个" ] || fail "XDG_DATA_HOME is not the data folder"

step "the installed application shows its main dialog"
/usr/bin/pellinor >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
window=""
for _ in $(seq 100); do
  window=$(xdotool search --all --pid "$app" --name '^Pellinor$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log"; fail "no window titled Pellinor"; }
xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the main dialog is not shown"
sleep 1
import -window root "$shots/deb-main-dialog.png"
# The scheme learned above is offered in the dialog: the same data folder.
kill "$app"
wait "$app" 2>/dev/null || true
[ ! -e /usr/bin/data ] || fail "something wrote /usr/bin/data"

step "apt-get remove leaves nothing under /usr"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y pellinor >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove"; }
installed=0
left=$(while read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "$path"; fi
done <"$work/files.txt")
[ -z "$left" ] || fail "left after removal: $left"
[ -z "$(find /usr -iname '*pellinor*' -print -quit)" ] ||
  fail "left under /usr: $(find /usr -iname '*pellinor*')"
[ -f "$scheme" ] || fail "the user's scheme went with the package"

step "the Windows setup program under Wine"
"$root/cmake/wine-session.sh" "$work/wine" "$root/scripts/test-windows-setup.sh" "$setup" \
  "$version" "$shots" || fail "Windows setup"
echo "packages: all tests passed"
