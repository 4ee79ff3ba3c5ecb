#!/usr/bin/env bash
# The libFuzzer targets (fuzz/): built with Debian's clang in build-check/, each run for a fixed time from a copy
# of its committed seed corpus (fuzz/corpus/<target>/, which also keeps every input that once crashed).
# Usage: fuzz.sh RESULTS_FILE   appends "passed failed"; prints the executions of each target.
# ZORVA_FUZZ_SECONDS (default 12) sets the time per target, ZORVA_FUZZ_TARGETS narrows the list,
# ZORVA_FUZZ_JOBS sets how many run at once (default: one a core, at most 4).
set -uo pipefail
cd "$(dirname "$0")/../.."
out=$1
seconds=${ZORVA_FUZZ_SECONDS:-12}
work="${TEST_TMP:-$(mktemp -d)}/fuzz"
mkdir -p "$work"

# The targets come from the checked build (scripts/lib/checked-build.sh), shared with the sanitizer suite; when
# the test script has built it already, it is used as it is.
# ZORVA_CHECKED_BUILD: "ok" or "failed" when the test script has built it already (its log in $TEST_TMP).
if [ "${ZORVA_CHECKED_BUILD:-}" = failed ] ||
   { [ "${ZORVA_CHECKED_BUILD:-}" != ok ] && ! bash scripts/lib/checked-build.sh "$work/build.log"; }; then
  tail -40 "$work/build.log" 2>/dev/null || tail -40 "$TEST_TMP/checked-build.log"
  echo "[fuzz] the fuzz targets did not build"; echo "0 1" >> "$out"; exit 1
fi

targets=${ZORVA_FUZZ_TARGETS:-$(ls fuzz/corpus)}
# Targets run side by side, a few at a time: each is one process on one core for a fixed time.
jobs=${ZORVA_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -lt 1 ] && jobs=1
[ "$jobs" -gt 4 ] && jobs=4
fuzz_one() { # fuzz_one NAME: runs the target, leaves its exit status in $work/NAME/rc
  mkdir -p "$work/$1/new"
  # New inputs go to the first folder (a temporary one); the committed corpus is only read.
  "build-check/fuzz/fuzz_$1" -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$1/" "$work/$1/new" "fuzz/corpus/$1" > "$work/$1/log" 2>&1
  echo $? > "$work/$1/rc"
}
running=0
for name in $targets; do
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait

passed=0; failed=0
for name in $targets; do
  rc=$(cat "$work/$name/rc" 2>/dev/null || echo 1)
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$name/log" | awk '{print $2}')
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1)); echo "[fuzz] $name: ${runs:-?} executions in ${seconds} s, no failure"
  else
    failed=$((failed + 1)); echo "[fuzz] $name: FAILED after ${runs:-?} executions (exit $rc)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|==[0-9]+==' "$work/$name/log" | head -20
    for crash in "$work/$name"/crash-* "$work/$name"/timeout-* "$work/$name"/oom-* "$work/$name"/leak-*; do
      [ -f "$crash" ] && echo "[fuzz] input kept: $crash (add it to fuzz/corpus/$name/ once fixed)"
    done
  fi
done
echo "$passed $failed" >> "$out"
