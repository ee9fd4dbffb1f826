#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
packages=(cmake make g++ pkg-config googletest libgtest-dev libbenchmark-dev zlib1g-dev libpng-dev
          libsdl2-dev libx11-dev console-setup-linux xvfb xauth xdotool clang valgrind man-db mandoc time
          chromium python3-dev python3-numpy pybind11-dev python3-pytest python3-setuptools)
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
