#!/usr/bin/env bash
# Runs one fuzz target of the sanitizer build for SECONDS, starting from its kept corpus.
#
#   scripts/fuzz-run.sh BUILD_DIR/fuzz_NAME SECONDS [LIBFUZZER_OPTION...]
#
# The kept corpus tests/fuzz/corpus/NAME is only read: every input in it runs first, as a
# regression case. Inputs found meanwhile go to BUILD_DIR/fuzz/NAME/corpus, a failing input to
# BUILD_DIR/fuzz/NAME/. Exits non-zero on a crash, a sanitizer report, a leak or an input that
# runs longer than 10 s.
set -euo pipefail
binary=$1
seconds=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
name=$(basename "$binary")
name=${name#fuzz_}
work=$(dirname "$binary")/fuzz/$name
mkdir -p "$work/corpus"
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$@" "$work/corpus" "$root/tests/fuzz/corpus/$name" || status=$?
if ((status != 0)); then
    echo "fuzz_$name failed; the failing input is under $work/." >&2
    echo "Once it is fixed, keep it as a regression case: cp it to tests/fuzz/corpus/$name/" >&2
fi
exit "$status"
