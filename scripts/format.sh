#!/usr/bin/env bash
# Formats every C++ source of the project (new files not yet added too)
# with clang-format (.clang-format);
# with --check, changes nothing and fails when a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  clang-format --style=file --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files as clang-format has them"
else
  clang-format --style=file -i "${files[@]}"
fi
