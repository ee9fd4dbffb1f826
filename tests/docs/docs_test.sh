#!/usr/bin/env bash
# Runs what the README and the manual page tell a user to run, so that a
# document that drifts from the program fails: every example run file, the
# batch-mode commands, the manual page itself and the install target.
set -uo pipefail
src=$1 build=$2
bin=$build/morvane
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }
# Every program started here gets a time limit: a hang fails, and fast.
limit="timeout 30"

# The manual page is well formed.
if command -v mandoc >/dev/null; then
  out=$(mandoc -T lint -W warning "$src/docs/morvane.1" 2>&1)
  [ -z "$out" ] || { echo "mandoc: $out"; fail=1; }
fi
check man -l "$src/docs/morvane.1" >/dev/null

# Every example trains in batch mode and writes the files its run file names.
for run in "$src"/examples/*.run; do
  rm -rf "$tmp/ex" && cp -r "$src/examples" "$tmp/ex"
  name=$(basename "$run")
  if ! (cd "$tmp/ex" && MORVANE_DISPLAY=headless MORVANE_SEED=1 $limit "$bin" "$name" </dev/null >"$tmp/out" 2>"$tmp/err"); then
    echo "FAILED: example $name: $(cat "$tmp/err")"; fail=1; continue
  fi
  # Output fields of each record: 1 (results), 4 (weights out), 10 (dead file).
  for f in $(tail -n +2 "$run" | awk '{print $1, $4, $10}'); do
    [ -s "$tmp/ex/$f" ] || { echo "FAILED: example $name did not write $f"; fail=1; }
  done
done

# The commands the README and the manual page show, run as written with the
# built program on PATH, from a copy of the examples folder.
mkdir -p "$tmp/path" && ln -sf "$(realpath "$bin")" "$tmp/path/morvane"
commands=$(grep -E '^    (MORVANE_|printf |cd examples)' "$src/README.md"
           sed -n '/^\.SH EXAMPLES/,$p' "$src/docs/morvane.1" | sed -n 's/^\.B "\(.*\)"$/\1/p')
[ -n "$commands" ] || { echo "FAILED: no commands found in the documents"; fail=1; }
while IFS= read -r cmd; do
  [ -n "$cmd" ] || continue
  rm -rf "$tmp/ex" && cp -r "$src/examples" "$tmp/ex"
  run=${cmd#cd examples && }
  if ! (cd "$tmp/ex" && PATH="$tmp/path:$PATH" $limit bash -c "$run" </dev/null >"$tmp/out" 2>"$tmp/err"); then
    echo "FAILED: documented command: $cmd"; cat "$tmp/err"; fail=1
  fi
done <<<"$commands"
# The snapshot examples leave one picture per control panel.
for folder in $(grep -o 'MORVANE_SNAPSHOTS=[a-z]*' <<<"$commands" | cut -d= -f2 | sort -u); do
  rm -rf "$tmp/ex" && cp -r "$src/examples" "$tmp/ex"
  (cd "$tmp/ex" && MORVANE_SNAPSHOTS=$folder MORVANE_DISPLAY=headless $limit "$bin" sphere.run </dev/null >/dev/null 2>&1)
  [ -s "$tmp/ex/$folder/00001.png" ] || { echo "FAILED: the snapshot example ($folder) wrote no picture"; fail=1; }
done

# The report examples leave a page that the README shows a picture of.
for folder in $(grep -o 'MORVANE_REPORT=[a-z]*' <<<"$commands" | cut -d= -f2 | sort -u); do
  rm -rf "$tmp/ex" && cp -r "$src/examples" "$tmp/ex"
  (cd "$tmp/ex" && MORVANE_REPORT=$folder MORVANE_DISPLAY=headless $limit "$bin" chain.run </dev/null >/dev/null 2>&1)
  [ -s "$tmp/ex/$folder/index.html" ] && [ -s "$tmp/ex/$folder/run-2/curve.tsv" ] ||
    { echo "FAILED: the report example ($folder) wrote no report"; fail=1; }
done
check grep -q '(docs/report.png)' "$src/README.md"
check test -s "$src/docs/report.png"

# The README's picture is the program's own: the last panel of chain.run.
rm -rf "$tmp/ex" && cp -r "$src/examples" "$tmp/ex"
(cd "$tmp/ex" && MORVANE_SNAPSHOTS=pics MORVANE_DISPLAY=headless $limit "$bin" chain.run </dev/null >/dev/null 2>&1)
if ! cmp -s "$tmp/ex/pics/00002.png" "$src/docs/panel.png"; then
  echo "FAILED: docs/panel.png is not what examples/chain.run shows now (copy pics/00002.png over it)"; fail=1
fi

# The install target puts the program and its manual page under the prefix,
# and the installed program runs.
check grep -q 'cmake --install build --prefix' "$src/README.md"
if cmake --install "$build" --prefix "$tmp/prefix" >/dev/null; then
  check test -x "$tmp/prefix/bin/morvane"
  check test -f "$tmp/prefix/share/man/man1/morvane.1"
  rm -rf "$tmp/ex" && cp -r "$src/examples" "$tmp/ex"
  check bash -c "cd '$tmp/ex' && MORVANE_DISPLAY=headless $limit '$tmp/prefix/bin/morvane' square.run </dev/null >/dev/null 2>&1 && test -s square.weights"
else
  echo "FAILED: cmake --install"; fail=1
fi

[ $fail -eq 0 ] && echo "documents and examples: all checks passed"
exit $fail
