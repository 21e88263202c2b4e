#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds. Sourced by ./run
# with "run" (what building and running the programs need; only the programs are built) and by
# ./test with "test" (that and what testing adds; everything is built). Leaves BUILD_DIR,
# SANITIZE_BUILD_DIR and JOBS set and build_into defined.
set -euo pipefail
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${QUORVANE_BUILD_DIR:-$ROOT_DIR/build}
# The sanitizer build: clang, AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets.
SANITIZE_BUILD_DIR=${QUORVANE_SANITIZE_BUILD_DIR:-$ROOT_DIR/build-asan}
# Parallel jobs of the build and of ctest; a machine shared with other work sets fewer.
JOBS=${QUORVANE_JOBS:-$(nproc)}
SETUP_PURPOSE=${1:-test}

# Building and running: the compiler, Qt, SQLite, libpq, pxlib, the fonts that stand in for the
# original ones, Qt's own texts in Portuguese and pg_dump for backups of a PostgreSQL alias.
RUN_PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-svg-dev libgl-dev libsqlite3-dev
              libpq-dev pxlib-dev fonts-liberation2 fonts-dejavu-core qt6-translations-l10n
              postgresql-client)
# Testing adds: the test and benchmark libraries, the sqlite3 shell the benchmarks compare with,
# a PostgreSQL server for the throwaway cluster, clang and its sanitizer runtimes, an X server
# for the tests that need one, the PDF tools that read the reports back and the menu entry's
# validator.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev sqlite3 postgresql clang
               libclang-rt-dev xvfb xauth x11-utils poppler-utils desktop-file-utils)

case $SETUP_PURPOSE in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "setup.sh: run or test, not $SETUP_PURPOSE" >&2
    exit 2
    ;;
esac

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

# One build directory serves both: ./run turns the tests and benchmarks off, ./test on again,
# and what both build is not built again.
if [[ $SETUP_PURPOSE == run ]]; then
  build_into "$BUILD_DIR" -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF
else
  build_into "$BUILD_DIR" -DQUORVANE_TESTS=ON -DQUORVANE_BENCH=ON
fi
