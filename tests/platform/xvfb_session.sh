# Shared by the window tests (sourced): a virtual X server, the program in a
# window on it, and waits for its snapshots. The caller sets work (a fresh
# folder) and, once the program runs, mpid.

fail() {
    echo "$(basename "$0" .sh): FAIL: $*" >&2
    [ -s "${work:-/nonexistent}/morvane.log" ] && sed 's/^/  morvane: /' "$work/morvane.log" >&2
    [ -s "${work:-/nonexistent}/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
    exit 1
}

xpid= mpid=
cleanup() {
    [ -n "$mpid" ] && kill "$mpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it accepts
# clients. Two servers started at once on one machine can both pick the
# same number, and the one that loses says so only in its log: the display
# is tried before it is used, and another server started if it cannot be
# reached. 1920 x 1200 makes the default scale 2.
start_xvfb() {
    for tool in Xvfb xdotool; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (Debian packages xvfb and xdotool)"
    done
    for _ in $(seq 5); do
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
        xpid=$!
        for _ in $(seq 100); do
            [ -s "$work/display" ] && break
            kill -0 "$xpid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$work/display" ]; then
            export DISPLAY=":$(head -n 1 "$work/display")"
            kill -0 "$xpid" 2>/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        fi
        kill "$xpid" 2>/dev/null
        wait "$xpid" 2>/dev/null
        xpid=
    done
    fail "Xvfb could not start a display that can be reached: $(tail -n 3 "$work/xvfb.log" | tr '\n' ' ')"
}

# Sets wid to the program's window once it is shown, with the keyboard focus.
find_window() {
    wid=
    for _ in $(seq 200); do
        wid=$(xdotool search --name '^morvane$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        kill -0 "$mpid" 2>/dev/null || fail "morvane ended before its window appeared"
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no morvane window appeared on $DISPLAY within 20 s"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot give the window the keyboard focus"
}

snapshot() { printf '%s/snaps/%05d.png' "$work" "$1"; }

wait_snapshot() {
    for _ in $(seq 600); do
        [ -e "$(snapshot "$1")" ] && return 0
        kill -0 "$mpid" 2>/dev/null || fail "morvane ended before snapshot $1"
        sleep 0.05
    done
    fail "no snapshot $1 within 30 s"
}

type_key() { xdotool key "$1" || fail "xdotool could not type $1"; }

# Sets status to the program's exit status; fails if it runs on for 30 s.
wait_end() {
    for _ in $(seq 300); do
        kill -0 "$mpid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$mpid" 2>/dev/null && fail "morvane still runs 30 s after $1"
    wait "$mpid"
    status=$?
    mpid=
}
