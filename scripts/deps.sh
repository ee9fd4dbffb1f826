#!/usr/bin/env bash
# Installs the Debian packages the project needs: with "program", only what
# building and running the program needs; otherwise also what the tests,
# benchmarks and checks need.
# Usage: scripts/deps.sh [program]
set -euo pipefail
packages=(cmake make g++ pkg-config zlib1g-dev libpng-dev libsdl2-dev libeigen3-dev console-setup-linux)
if [ "${1:-}" != program ]; then
  packages+=(googletest libgtest-dev libbenchmark-dev libx11-dev xvfb xauth xdotool clang valgrind man-db mandoc time
            chromium clang-format python3-dev python3-numpy pybind11-dev python3-pytest python3-setuptools locales
            python3-venv python3-wheel)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
