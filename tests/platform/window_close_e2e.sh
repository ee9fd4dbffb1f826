#!/usr/bin/env bash
# Closing the window while the last control panel of a run waits: the
# program ends with status 130 and one line naming the run whose files were
# not written; the earlier run's files are as a clean run writes them, the
# closed run's files and the inputs as they were.
# Usage: window_close_e2e.sh MORVANE WINDOW_CLOSE
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 MORVANE WINDOW_CLOSE" >&2; exit 2; }
morvane=$(realpath "$1")
close=$(realpath "$2")

work=$(mktemp -d /tmp/morvane-window-close-XXXXXX)
. "$(dirname "$0")/xvfb_session.sh"
start_xvfb

mkdir "$work/clean" "$work/run"
for d in clean run; do
    printf '1 0\n0 1\n1 1\n2 1\n' >"$work/$d/pa.txt"
    printf '1 0 0 1 1 1 1 2\n' >"$work/$d/wa.txt"
    printf '2\na.results pa.txt wa.txt a.weights 4 3 2 4 0.3 a.dead\nb.results pa.txt wa.txt b.weights 4 3 2 4 0.3 b.dead\n' \
        >"$work/$d/runs.txt"
done
cp -r "$work/run" "$work/inputs"
for f in b.results b.weights b.dead; do echo "written by an earlier program start" >"$work/run/$f"; done
# What run 1 writes, from the same inputs in batch mode.
(cd "$work/clean" && MORVANE_DISPLAY=headless timeout 30 "$morvane" runs.txt </dev/null) || fail "the batch run failed"

(cd "$work/run" && MORVANE_DISPLAY=window MORVANE_SNAPSHOTS="$work/snaps" \
    exec "$morvane" runs.txt </dev/null >"$work/morvane.log" 2>&1) &
mpid=$!
find_window
# 1: run 1's last panel; Esc closes it and run 1's files are written.
wait_snapshot 1
type_key Escape
# 2: run 2's last panel, waiting; the window is closed under it.
wait_snapshot 2
"$close" "$wid" || fail "cannot ask the window to close"
wait_end "the window was closed"

[ "$status" -eq 130 ] || fail "morvane ended with status $status, not 130"
want="The window was closed; the files of run 2 (b.results, b.weights, b.dead) were not written"
[ "$(cat "$work/morvane.log")" = "$want" ] || fail "the message is not: $want"
for f in a.results a.weights a.dead; do
    cmp -s "$work/clean/$f" "$work/run/$f" || fail "$f is not what a clean run writes"
done
for f in b.results b.weights b.dead; do
    [ "$(cat "$work/run/$f")" = "written by an earlier program start" ] || fail "$f was changed"
done
for f in pa.txt wa.txt runs.txt; do
    cmp -s "$work/inputs/$f" "$work/run/$f" || fail "the input $f was changed"
done
leftovers=$(cd "$work/run" && ls -A | grep '^\.')
[ -z "$leftovers" ] || fail "temporaries left behind: $leftovers"
echo "window_close_e2e: passed"
