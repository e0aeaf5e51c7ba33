#!/usr/bin/env bash
# Two programs play xiangqi against each other through Pellinor's battle mode, on your display:
# XBoard A's engine (fairy-stockfish) plays red, XBoard B's plays black, and Pellinor clicks each
# move into the other window. Without XBoard or the engine, two demo boards stand in, and this
# script plays a short opening on them itself (moving your mouse pointer to click).
# The game is saved as an XQF record whose path is printed at the end.
#
#   scripts/battle-demo.sh [--plies N] [--demo-boards]
#
# --plies N ends the battle after N plies (default: when the game ends, a window is closed, or on
# Ctrl+C). PELLINOR_BIN_DIR names a folder of built programs to use instead of building.
set -euo pipefail
cd "$(dirname "$0")/.."

plies=0
boards=xboard
while (($#)); do
  case "$1" in
    --plies) plies=${2:?--plies needs a number}; shift 2 ;;
    --demo-boards) boards=demo; shift ;;
    *) echo "usage: scripts/battle-demo.sh [--plies N] [--demo-boards]" >&2; exit 2 ;;
  esac
done
[[ "$plies" =~ ^[0-9]+$ ]] || { echo "--plies needs a number" >&2; exit 2; }

xboard=/usr/games/xboard
engine=/usr/games/fairy-stockfish
if [ "$boards" = xboard ] && { [ ! -x "$xboard" ] || [ ! -x "$engine" ]; }; then
  echo "XBoard or fairy-stockfish is not installed (scripts/install-deps.sh installs both):" \
    "playing on two demo boards instead." >&2
  boards=demo
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY is set: run the demo from a desktop session (or under Xvfb)." >&2
  exit 1
fi
command -v xdotool >/dev/null || { echo "The demo needs xdotool (scripts/install-deps.sh)." >&2; exit 1; }

bin=${PELLINOR_BIN_DIR:-}
if [ -z "$bin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target pellinor-cli demo-board
  bin=build/release/bin
fi
cli=$bin/pellinor-cli
[ -x "$cli" ] || { echo "$cli is not built (it needs the X11 backend)." >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pellinor-battle-demo-XXXXXX")
mkdir -p "$work/schemes"
pids=()
battle=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# The id of the first visible window of a process that is big enough to hold a board.
window_of() {
  local pid=$1 id
  for _ in $(seq 100); do
    for id in $("$cli" windows 2>/dev/null | cut -f1); do
      if [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$pid" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  echo "no window of process $pid appeared" >&2
  return 1
}

key() { xdotool key --window "$1" "$2" 2>/dev/null; }

if [ "$boards" = xboard ]; then
  texture=/usr/share/games/xboard/themes/textures/xqboard-9x10.png
  # XBoard in its traditional xiangqi look, set up for following: no move animation, no arrow,
  # red at the bottom in both windows; engines of about two seconds a move.
  look=(-variant xiangqi -pid /usr/share/games/xboard/themes/xiangqi -trueColors true
    -useBoardTexture true -liteBackTextureFile "$texture" -darkBackTextureFile "$texture"
    -overrideLineGap 0 -highlightMoveWithArrow false -size medium -animateMoving false
    -animateDragging false -autoFlipView false -ponderNextMove false -saveSettingsOnExit false
    -tc 4 -firstTimeOdds 3 -fcp "$engine")
  "$xboard" "${look[@]}" -saveGameFile "$work/a.pgn" >"$work/a.log" 2>&1 &
  pids+=($!)
  a=$(window_of $!)
  "$xboard" "${look[@]}" -saveGameFile "$work/b.pgn" >"$work/b.log" 2>&1 &
  pids+=($!)
  b=$(window_of $!)
  # XBoard paints a help note over its board once its engine has started; a new game clears it.
  sleep 2
  key "$a" ctrl+n
  key "$b" ctrl+n
else
  "$bin/demo-board" --title "甲 (红方)" >"$work/a.log" 2>&1 &
  pids+=($!)
  a=$(window_of $!)
  "$bin/demo-board" --title "乙 (黑方)" >"$work/b.log" 2>&1 &
  pids+=($!)
  b=$(window_of $!)
fi
xdotool windowmove "$a" 0 0 2>/dev/null || true
xdotool windowmove "$b" 560 0 2>/dev/null || true
sleep 1

echo "Learning the board's look from window A ($a)..."
learned=0
for _ in 1 2 3 4 5; do
  if "$cli" learn --window "$a" --name demo --data "$work/schemes" 2>/dev/null; then
    learned=1
    break
  fi
  if [ "$boards" = xboard ]; then key "$a" ctrl+n; key "$b" ctrl+n; fi
  sleep 1
done
[ "$learned" = 1 ] || { echo "No board in the opening position was found in window A." >&2; exit 1; }

xqf=$work/battle.xqf
echo "Battle: A plays red, B plays black. Each move relayed is printed as 'A|B PIECE FROMROW" \
  "FROMCOL TOROW TOCOL'; Ctrl+C ends the battle."
"$cli" battle --a "$a" --a-scheme demo --a-side red --b "$b" --b-scheme demo --b-side black \
  --xqf "$xqf" --data "$work/schemes" >"$work/moves.txt" 2>"$work/battle.log" &
battle=$!
# Ctrl+C reaches pellinor-cli too: it ends the run and writes the record; wait for that.
trap 'echo; echo "Stopping..."' INT
tail -n +1 -f "$work/moves.txt" --pid "$battle" &
printer=$!
pids+=($printer)
sleep 1

relayed() { wc -l <"$work/moves.txt"; }

# The centre of a cell in a window, from the learned scheme (dx, dy, then 90 points x, y).
cell_centre() {
  local row=$1 col=$2
  od -An -t d4 -j $((8 + 8 * (row * 9 + col))) -N 8 "$work/schemes/demo"
}

# Plays a ply given from red's side (files a..i, ranks 0..9) by two clicks in a window.
play() {
  local window=$1 ply=$2 from to
  for square in "${ply:0:2}" "${ply:2:2}"; do
    local col=$(($(printf '%d' "'${square:0:1}") - 97)) row=$((9 - ${square:1:1}))
    read -r x y < <(cell_centre "$row" "$col")
    xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.2
  done
}

if [ "$boards" = xboard ]; then
  key "$a" ctrl+w  # Machine White: A's engine plays red; B's engine answers as black
else
  # A short opening, red's moves made in A and black's in B; Pellinor carries each across.
  opening=(h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 h0h6 b7a7 b0c2 a9b9 a0b0 c6c5)
  for i in "${!opening[@]}"; do
    ((plies == 0 || i < plies)) || break
    kill -0 "$battle" 2>/dev/null || break
    if ((i % 2 == 0)); then play "$a" "${opening[i]}"; else play "$b" "${opening[i]}"; fi
    for _ in $(seq 50); do (($(relayed) > i)) && break; sleep 0.2; done
    sleep 0.5
  done
  ((plies > 0)) || plies=${#opening[@]}
fi

while kill -0 "$battle" 2>/dev/null; do
  if ((plies > 0 && $(relayed) >= plies)); then
    sleep 1  # for Pellinor to see the last click land in its window
    kill -INT "$battle" 2>/dev/null || true
    break
  fi
  sleep 0.2
done
status=0
wait "$battle" || status=$?
# The last moves are printed before the summary below (tail ends within a second of pellinor-cli).
wait "$printer" 2>/dev/null || true
trap - INT
sed 's/^/pellinor-cli: /' "$work/battle.log" | grep -v XGetInputFocus >&2 || true
if [ "$status" -ne 0 ] || [ ! -s "$xqf" ]; then
  echo "The battle failed (pellinor-cli exited with $status); logs are in $work." >&2
  exit 1
fi
echo "$(relayed) plies relayed. The game is saved as:"
echo "$xqf"
