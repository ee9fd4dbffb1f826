#!/usr/bin/env bash
# The README's Python install, exactly as written, into a fresh virtual
# environment on Debian's interpreter, and the README's Python examples run
# with it from a copy of examples/: what a new user of the module does.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The install lines of the README's Python section, with ~/som in the
# scratch folder.
section=$(sed -n '/^## Python/,/^## Layout/p' README.md)
install=$(grep -E '^    (/usr/bin/python3 -m venv|~/som/bin/pip)' <<<"$section" | sed 's/^    //; s#~/som#'"$tmp"'/som#g')
[ "$(wc -l <<<"$install")" -eq 2 ] || { echo "FAILED: the README's two install lines were not found"; exit 1; }
(cd "$src" && MORVANE_BUILD_JOBS=${MORVANE_BUILD_JOBS:-5} bash -e -c "$install") >"$tmp/install.log" 2>&1 ||
  { tail -30 "$tmp/install.log"; echo "FAILED: the README's Python install"; exit 1; }
cp -r "$src/examples" "$tmp/ex"
# Each indented block of the section that imports morvane is one example.
awk '/^    import numpy as np, morvane/{on=1} on&&/^    /{print substr($0,5); next} on{print "#--"; on=0}' \
  <<<"$section" | awk -v d="$tmp" 'BEGIN{n=1} /^#--$/{n++; next} {print > (d "/example" n ".py")}'
ls "$tmp"/example*.py >/dev/null 2>&1 || { echo "FAILED: no Python example in the README"; exit 1; }
for f in "$tmp"/example*.py; do
  (cd "$tmp/ex" && "$tmp/som/bin/python" "$f" >"$tmp/out" 2>&1) ||
    { cat "$tmp/out"; echo "FAILED: README Python example $(basename "$f")"; exit 1; }
done
echo "README Python install and examples: a fresh venv on /usr/bin/python3 builds, installs and runs them"
