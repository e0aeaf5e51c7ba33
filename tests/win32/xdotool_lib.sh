# Functions the xdotool scripts share; the sourcing script sets $bin (the folder of
# dialog_probe.exe) first. dialog_probe.exe tells where the controls are and their state.
probe() { wine "$bin/dialog_probe.exe" "${2:-Pellinor}" "$1" | tr -d '\r'; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Clicks the middle of the control with the id (or at the given offset from its left edge) in
# the main dialog, or in the window with the title given third.
click() {
  read -r left top width height _ <<<"$(probe "$1" "${3:-Pellinor}")"
  local offset=${2:-}
  local x=$((left + ${offset:-$((width / 2))})) y=$((top + height / 2))
  xdotool mousemove "$x" "$y" click 1
  sleep 0.5
}
# "VISIBLE ENABLED" as two digits; shown() only the first.
state() { probe "$1" | awk '{ print $5 $6 }'; }
shown() { probe "$1" | awk '{ print $5 }'; }
text() { probe "$@" | cut -d' ' -f7-; }
# Waits until the command succeeds, for at most ten seconds.
until_ok() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
# Clicks a board cell (row 0 black's back rank) of the test board with the title, spacing 50.
click_cell() {
  read -r left top _ <<<"$(probe 0 "$1")"
  xdotool mousemove $((left + 50 * ($3 + 1))) $((top + 50 * ($2 + 1))) click 1
  sleep 0.3
}
move() {
  click_cell "$1" "$2" "$3"
  click_cell "$1" "$4" "$5"
  sleep 1.2
}
