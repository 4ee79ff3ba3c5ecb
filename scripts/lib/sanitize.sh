#!/usr/bin/env bash
# The service and host core GoogleTest suites built with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-check/ (the service binary the service tests start is built the same way). Leaks count as failures.
# The GUI suites of the host are not part of it: they drive the real program under Xvfb and WebKit, whose
# own processes are not instrumented, and ctest already runs them.
# Usage: sanitize.sh RESULTS_FILE   appends "passed failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
out=$1
work="${TEST_TMP:-$(mktemp -d)}/sanitize"
mkdir -p "$work"

# The suites come from the checked build (scripts/lib/checked-build.sh: clang, shared with the fuzz targets); when
# the test script has built it already, it is used as it is.
# ZORVA_CHECKED_BUILD: "ok" or "failed" when the test script has built it already (its log in $TEST_TMP).
if [ "${ZORVA_CHECKED_BUILD:-}" = failed ] ||
   { [ "${ZORVA_CHECKED_BUILD:-}" != ok ] && ! bash scripts/lib/checked-build.sh "$work/build.log"; }; then
  tail -40 "$work/build.log" 2>/dev/null || tail -40 "$TEST_TMP/checked-build.log"
  echo "[sanitize] the sanitizer build failed"; echo "0 1" >> "$out"; exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each suite runs in shards side by side: the tests are independent processes' worth of work (ctest runs them
# one by one in parallel too), and run one after another they take most of this suite's time.
shards=${ZORVA_SANITIZE_SHARDS:-$(nproc)}
[ "$shards" -gt 4 ] && shards=4
passed=0; failed=0
for suite in zorva_host_core_tests zorva_service_tests; do
  for ((i = 0; i < shards; i++)); do
    (
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "build-check/bin/$suite" --gtest_brief=1 \
        --gtest_output="json:$work/$suite.$i.json" ${ZORVA_SANITIZE_ARGS:-} > "$work/$suite.$i.log" 2>&1
      echo $? > "$work/$suite.$i.rc"
    ) &
  done
  wait
  sp=0; sf=0
  for ((i = 0; i < shards; i++)); do
    read -r p f < <(node -e '
      try { const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
            console.log(r.tests - r.failures - (r.disabled || 0), r.failures);
      } catch { console.log(0, 1); }' "$work/$suite.$i.json")
    # A sanitizer report ends the process (or fails it at exit, for leaks): one more failure.
    if [ "$(cat "$work/$suite.$i.rc" 2>/dev/null || echo 1)" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
    grep -E 'FAILED|Failure|exception|Expected|Which is|Value of|Actual|ERROR: (Address|Leak)Sanitizer|runtime error|SUMMARY' \
      "$work/$suite.$i.log" | head -30
    # In CI a test that failed an assertion runs once more, as ctest's and the browser flows' do; a sanitizer's
    # report is never retried.
    if [ -n "${CI:-}" ] && [ "$f" -gt 0 ] &&
       ! grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error' "$work/$suite.$i.log"; then
      names=$(node -e '
        try { const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
              const n = [];
              for (const s of r.testsuites) for (const t of s.testsuite) if (t.failures) n.push(s.name + "." + t.name);
              console.log(n.join(":"));
        } catch { console.log(""); }' "$work/$suite.$i.json")
      if [ -n "$names" ] && [ "$(tr ':' '\n' <<< "$names" | wc -l)" -eq "$f" ] &&
         "build-check/bin/$suite" --gtest_brief=1 --gtest_filter="$names" > "$work/$suite.$i.retry.log" 2>&1; then
        echo "[sanitize] passed when run once more: $names"
        p=$((p + f)); f=0
      fi
    fi
    sp=$((sp + p)); sf=$((sf + f))
  done
  echo "[sanitize] $suite: $sp passed, $sf failed ($shards shards)"
  passed=$((passed + sp)); failed=$((failed + sf))
done
echo "$passed $failed" >> "$out"
