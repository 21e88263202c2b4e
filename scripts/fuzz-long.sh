#!/usr/bin/env bash
# Runs every fuzz target longer than ./test does: builds the sanitizer build as ./test does, then
# runs the targets side by side, at most one per core, each for SECONDS (default 600) from its kept
# corpus, and prints how many inputs each ran and what it found.
#
#   scripts/fuzz-long.sh [SECONDS] [TARGET...]    TARGET: numbers, gui_dbedit, ... (default all)
#
# Inputs found on the way stay in build-asan/fuzz/NAME/corpus, so a later run goes on from them.
# A failing input lands in build-asan/fuzz/NAME/; once it is fixed, copy it into
# tests/fuzz/corpus/NAME/, where every run of ./test tries it again.
set -euo pipefail
seconds=${1:-600}
shift $(($# > 0 ? 1 : 0))
source "$(dirname "$0")/setup.sh"
build_into "$SANITIZE_BUILD_DIR" "${SANITIZE_CMAKE_ARGS[@]}"
export QT_QPA_PLATFORM=offscreen

targets=("$@")
if ((${#targets[@]} == 0)); then
  for binary in "$SANITIZE_BUILD_DIR"/fuzz_*; do
    [[ -x $binary && -f $binary ]] && targets+=("$(basename "${binary#"$SANITIZE_BUILD_DIR"/fuzz_}")")
  done
fi

logs=$SANITIZE_BUILD_DIR/fuzz/logs
mkdir -p "$logs"
failed=0
running=0
for name in "${targets[@]}"; do
  if ((running >= $(nproc))); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  echo "fuzz_$name: ${seconds} s, log in $logs/$name.log"
  "$ROOT_DIR/scripts/fuzz-run.sh" "$SANITIZE_BUILD_DIR/fuzz_$name" "$seconds" >"$logs/$name.log" 2>&1 &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done

for name in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -1)
  found=$(grep -c '^==[0-9]*==\(ERROR\|WARNING\)\|^broken:\|^SUMMARY:' "$logs/$name.log" || true)
  echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, ${found} reports"
done
exit "$failed"
