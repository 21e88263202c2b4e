#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, then configures and builds.
# Sourced by ./run and ./test; leaves BUILD_DIR and SANITIZE_BUILD_DIR set and build_into defined.
set -euo pipefail
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${QUORVANE_BUILD_DIR:-$ROOT_DIR/build}
# The sanitizer build: clang, AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets.
SANITIZE_BUILD_DIR=${QUORVANE_SANITIZE_BUILD_DIR:-$ROOT_DIR/build-asan}
# Parallel jobs of the build and of ctest; a machine shared with other work sets fewer.
JOBS=${QUORVANE_JOBS:-$(nproc)}

PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-svg-dev libgl-dev libsqlite3-dev
          sqlite3 libgtest-dev libgmock-dev libbenchmark-dev fonts-liberation2 fonts-dejavu-core
          xvfb xauth x11-utils desktop-file-utils
          poppler-utils clang libclang-rt-dev pxlib-dev libpq-dev postgresql)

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

# Configures and builds the tree into DIR with the extra cmake arguments given.
build_into() {
  local dir=$1
  shift
  cmake -S "$ROOT_DIR" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The sanitizer build's arguments: no benchmarks, whose figures would mean nothing there.
SANITIZE_CMAKE_ARGS=(-DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_SANITIZE=ON -DQUORVANE_FUZZ=ON
                     -DQUORVANE_BENCH=OFF)

build_into "$BUILD_DIR"
