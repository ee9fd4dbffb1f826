#!/usr/bin/env bash
# The report changes nothing the user sees: for every example, a chained
# run, a run ended by Esc and one stopped by Ctrl-Q, the screen (a snapshot
# of every moment the program waits for a key), standard output and error,
# the status and every file written are byte-identical with MORVANE_REPORT
# and without it. A report folder that cannot be made gives one notice and
# changes nothing else; a run stopped by Ctrl-Q gets no part of the report.
set -uo pipefail
bin=$(realpath "$1") src=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run NAME RUNFILE KEYS [REPORT]: trains a fresh copy of the examples in $tmp/NAME.
run() {
  local dir=$tmp/$1 runfile=$2 keys=$3 report=${4:-}
  rm -rf "$dir" && cp -r "$src/examples" "$dir" && cp "$tmp"/*.extra "$dir"/ 2>/dev/null
  (cd "$dir" && printf "$keys" | env ${report:+MORVANE_REPORT=$report} MORVANE_SNAPSHOTS=shots \
     MORVANE_DISPLAY=headless MORVANE_SEED=1 "$bin" "$runfile" >stdout.txt 2>stderr.txt; echo $? >status.txt)
}

# same CASE RUNFILE KEYS: the run with a report matches the run without.
same() {
  run "$1.plain" "$2" "$3"
  run "$1.report" "$2" "$3" rep
  if ! diff -r -x rep "$tmp/$1.plain" "$tmp/$1.report" >"$tmp/diff"; then
    echo "FAILED: $1: the report changed what the run shows or writes:"; head -20 "$tmp/diff"; fail=1
  fi
  [ -s "$tmp/$1.plain/shots/00001.png" ] || { echo "FAILED: $1: no screen snapshot to compare"; fail=1; }
}

# A second run that starts from the first one's weights, 4 patterns x 2
# iterations each; and the same stopped by Ctrl-Q in the second run's first
# step: 8 keys for the first run's steps, Esc for its closing panel, Ctrl-Q.
printf '0.1 0.9\n0.9 0.1\n0.5 0.5\n0.2 0.3\n' >"$tmp/four.extra"
printf '2\nr1.results four.extra grid.init r1.weights 4 2 2 36 0.5 r1.dead\nr2.results four.extra r1.weights r2.weights 4 2 2 36 0.2 r2.dead\n' >"$tmp/twice.extra"

for f in "$src"/examples/*.run; do
  name=$(basename "$f" .run)
  same "$name" "$name.run" ""
done
same chain_panel chain.run 'E'
same esc sphere.run 'abc\033'
same twice twice.extra ''
same ctrl_q twice.extra 'xxxxxxxx\033\021'

# Ctrl-Q: the first run is reported, the stopped one is not.
rep=$tmp/ctrl_q.report/rep
if [ "$(tail -n +2 "$rep/summary.tsv" | wc -l)" != 1 ] || [ -e "$rep/run-2" ]; then
  echo "FAILED: the run stopped by Ctrl-Q was reported"; fail=1
fi
grep -q "Programa abortado" "$tmp/ctrl_q.plain/stderr.txt" || { echo "FAILED: the Ctrl-Q case did not stop"; fail=1; }

# A report folder that is a file: one notice naming it, nothing else changes.
run notice.plain chain.run ''
rm -rf "$tmp/notice.report" && cp -r "$src/examples" "$tmp/notice.report" && cp "$tmp"/*.extra "$tmp/notice.report"/
: >"$tmp/notice.report/rep"
(cd "$tmp/notice.report" && MORVANE_REPORT=rep MORVANE_SNAPSHOTS=shots MORVANE_DISPLAY=headless MORVANE_SEED=1 \
   "$bin" chain.run </dev/null >stdout.txt 2>stderr.txt; echo $? >status.txt)
notice=$(cat "$tmp/notice.report/stderr.txt")
if [ "$(wc -l <"$tmp/notice.report/stderr.txt")" != 1 ] || [[ "$notice" != *"rep/run-1"* ]] || [[ "$notice" != *"Not a directory"* ]]; then
  echo "FAILED: the notice of a report that cannot be written: '$notice'"; fail=1
fi
: >"$tmp/notice.report/stderr.txt"
if ! diff -r -x rep "$tmp/notice.plain" "$tmp/notice.report" >"$tmp/diff"; then
  echo "FAILED: a report that cannot be written changed the run:"; head -20 "$tmp/diff"; fail=1
fi

# A full disk under the page: the tables of the first run are written, the
# page is not, and that one notice is all; the second run is not tried.
run full.plain chain.run ''
rm -rf "$tmp/full.report" && cp -r "$src/examples" "$tmp/full.report" && cp "$tmp"/*.extra "$tmp/full.report"/
mkdir "$tmp/full.report/rep" && ln -s /dev/full "$tmp/full.report/rep/index.html"
(cd "$tmp/full.report" && MORVANE_REPORT=rep MORVANE_SNAPSHOTS=shots MORVANE_DISPLAY=headless MORVANE_SEED=1 \
   "$bin" chain.run </dev/null >stdout.txt 2>stderr.txt; echo $? >status.txt)
notice=$(cat "$tmp/full.report/stderr.txt")
if [ "$(wc -l <"$tmp/full.report/stderr.txt")" != 1 ] || [[ "$notice" != *"rep/index.html: No space left on device"* ]] ||
   [ ! -s "$tmp/full.report/rep/run-1/nodes.tsv" ] || [ -e "$tmp/full.report/rep/run-2" ]; then
  echo "FAILED: the notice of a full disk: '$notice'"; fail=1
fi
: >"$tmp/full.report/stderr.txt"
if ! diff -r -x rep "$tmp/full.plain" "$tmp/full.report" >"$tmp/diff"; then
  echo "FAILED: a full disk under the report changed the run:"; head -20 "$tmp/diff"; fail=1
fi

[ $fail -eq 0 ] && echo "report: runs, screens and files unchanged"
exit $fail
