#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang into build-fuzz/ (or $FUZZ_BUILD_DIR) and
# runs each for SECONDS (default 60) from its seed corpus. Fails on any finding (a crash,
# a sanitizer report, a leak, a broken property or a hang); the input that shows it is kept as
# build-fuzz/findings/<target>-crash-... Extra arguments name the targets to run (default: all).
# FUZZ_SKIP_BUILD=1 runs the targets already built, so several runs may share one build folder
# while its sources change. JOBS targets run at once (default: one per core).
#   bash scripts/fuzz.sh 600 fuzz_standard_codec
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${1:-60}"
shift || true
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSU_FUZZ=ON
  cmake --build "$BUILD_DIR" --target fuzz --parallel "${JOBS:-$(nproc)}"
fi
LIST="$BUILD_DIR/tests/fuzz/fuzz_targets.txt"
# A misspelt name would otherwise pass without running anything.
for wanted in "$@"; do
  if ! grep -q "^$wanted " "$LIST"; then
    echo "!! no fuzz target named $wanted (see $LIST)" >&2
    exit 2
  fi
done

FINDINGS="$BUILD_DIR/findings"
mkdir -p "$FINDINGS"
export QT_QPA_PLATFORM=offscreen
# Findings stop the run at once; leaks count as findings.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# Runs one target; its output goes to build-fuzz/<target>.log.
run_target() {
  local target="$1" corpus="$2"
  # New inputs go to a scratch folder; the seed corpus in the source tree is only read.
  local work="$BUILD_DIR/corpus/$target"
  mkdir -p "$work"
  if ! "$BUILD_DIR/tests/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$FINDINGS/$target-" "$work" "$corpus" \
      >"$BUILD_DIR/$target.log" 2>&1; then
    echo "!! $target found a fault; see $BUILD_DIR/$target.log and $FINDINGS/" >&2
    tail -n 40 "$BUILD_DIR/$target.log" >&2
    return 1
  fi
  echo "== $target: ${SECONDS_EACH}s, $(grep -E '^stat::(number_of_executed_units|peak_rss_mb)' \
    "$BUILD_DIR/$target.log" | tr '\n' ' ')"
}

PARALLEL="${JOBS:-$(nproc)}"
failed=0
running=0
while read -r target corpus; do
  [ -n "$target" ] || continue
  if [ "$#" -gt 0 ] && [[ " $* " != *" $target "* ]]; then continue; fi
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" "$corpus" &
  running=$((running + 1))
done <"$LIST"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
