#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, then configures and builds.
# Sourced by ./run and ./test; leaves BUILD_DIR set.
set -euo pipefail
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${QUORVANE_BUILD_DIR:-$ROOT_DIR/build}

PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-svg-dev libgl-dev libsqlite3-dev
          sqlite3 libgtest-dev libgmock-dev libbenchmark-dev fonts-liberation2 fonts-dejavu-core
          xvfb xauth x11-utils desktop-file-utils
          poppler-utils)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
