#!/usr/bin/env bash
# The libFuzzer targets (fuzz/): built with Debian's clang in build-fuzz/, each run for a fixed time from a copy
# of its committed seed corpus (fuzz/corpus/<target>/, which also keeps every input that once crashed).
# Usage: fuzz.sh RESULTS_FILE   appends "passed failed"; prints the executions of each target.
# ZORVA_FUZZ_SECONDS (default 12) sets the time per target, ZORVA_FUZZ_TARGETS narrows the list,
# ZORVA_FUZZ_JOBS sets how many run at once (default: half the cores, at most 4).
set -uo pipefail
cd "$(dirname "$0")/../.."
out=$1
seconds=${ZORVA_FUZZ_SECONDS:-12}
work="${TEST_TMP:-$(mktemp -d)}/fuzz"
mkdir -p "$work"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -gline-tables-only"
# Warnings are the main build's to refuse (ZORVA_WERROR); this build looks for faults at run time.
cmake -S . -B build-fuzz -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DZORVA_BUILD_TESTS=OFF -DZORVA_FUZZ=ON -DZORVA_WERROR=OFF \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; echo "0 1" >> "$out"; exit 1; }
if ! cmake --build build-fuzz --parallel "${ZORVA_BUILD_JOBS:-4}" --target zorva_fuzzers > "$work/build.log" 2>&1; then
  tail -40 "$work/build.log"; echo "[fuzz] the fuzz targets did not build"; echo "0 1" >> "$out"; exit 1
fi

targets=${ZORVA_FUZZ_TARGETS:-$(ls fuzz/corpus)}
# Targets run side by side, a few at a time: each is one process on one core for a fixed time.
jobs=${ZORVA_FUZZ_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -lt 1 ] && jobs=1
[ "$jobs" -gt 4 ] && jobs=4
fuzz_one() { # fuzz_one NAME: runs the target, leaves its exit status in $work/NAME/rc
  mkdir -p "$work/$1/new"
  # New inputs go to the first folder (a temporary one); the committed corpus is only read.
  "build-fuzz/fuzz/fuzz_$1" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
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
