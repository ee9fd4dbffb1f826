#!/usr/bin/env bash
# The window display end to end, on a virtual X server: keys typed into the
# window reach the program, and at every control-panel moment the window
# shows exactly the PNG snapshot of that moment, at a whole scale.
# Usage: window_e2e.sh MORVANE WINDOW_COMPARE
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 MORVANE WINDOW_COMPARE" >&2; exit 2; }
morvane=$(realpath "$1")
compare=$(realpath "$2")

work=$(mktemp -d /tmp/morvane-window-XXXXXX)
. "$(dirname "$0")/xvfb_session.sh"
start_xvfb

# One run far longer than the test (Esc ends it early), so that E surely
# comes while it trains: 4000 synthetic patterns of the square density,
# random weights, a 5 x 5 map, 30000 iterations.
printf '1\nr.results RAMDOM/S RAMDOM r.weights 4000 30000 2 25 0.3 r.dead\n' >"$work/r.run"
(cd "$work" && MORVANE_DISPLAY=window MORVANE_SNAPSHOTS="$work/snaps" MORVANE_SEED=1 \
    exec "$morvane" r.run </dev/null >"$work/morvane.log" 2>&1) &
mpid=$!

find_window

# The window is repainted just after the snapshot is written: look again for
# a moment before calling it different. $3: the window geometry expected.
check_window() {
    local out=
    for _ in $(seq 50); do
        if out=$("$compare" "$wid" "$(snapshot "$1")"); then
            [[ $out == "window ${3:-1280x960 scale 2 offset 0,0}: "* ]] || fail "$2: unexpected window geometry: $out"
            echo "$2: $out"
            return 0
        fi
        sleep 0.1
    done
    fail "$2: the window does not show snapshot $1: $out"
}

# The training loop takes the E without a picture; 1: the panel it asked for.
type_key e
wait_snapshot 1
check_window 1 "panel on request"
type_key Right
wait_snapshot 2
check_window 2 "after Right"
type_key End
wait_snapshot 3
check_window 3 "after End"
# Resized, the window keeps a whole scale and the aspect, black around.
xdotool windowsize "$wid" 1000 800 || fail "cannot resize the window"
check_window 3 "after End, smaller window" "1000x800 scale 1 offset 180,160"
type_key d
wait_snapshot 4
xdotool windowmove "$wid" 0 0 windowsize "$wid" 1500 1100 || fail "cannot resize the window"
check_window 4 "after D, larger window" "1500x1100 scale 2 offset 110,70"
# Esc closes the panel; a second Esc, taken by the training loop, ends the
# run, whose last panel (5) follows at once.
type_key Escape
type_key Escape
wait_snapshot 5
check_window 5 "last panel of the run" "1500x1100 scale 2 offset 110,70"
type_key Escape

wait_end "the last Esc"
[ "$status" -eq 0 ] || fail "morvane ended with status $status"
for f in r.weights r.results r.dead; do
    [ -s "$work/$f" ] || fail "the run wrote no $f"
done
[ -e "$(snapshot 6)" ] && fail "a snapshot more than the five waits for a key"
# Every key changed the panel.
for n in 1 2 3; do
    cmp -s "$(snapshot "$n")" "$(snapshot $((n + 1)))" && fail "snapshots $n and $((n + 1)) are the same picture"
done
echo "window_e2e: passed"
