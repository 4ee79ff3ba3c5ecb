#!/usr/bin/env bash
# Runs every suite inside the virtual display and private session bus that test.sh set up.
# Usage: run-suites.sh [suite...]   suites: ctest vitest e2e fuzz sanitize package lint (default: all)
#   fuzz: the libFuzzer targets, a fixed time each (scripts/lib/fuzz.sh); sanitize: the service and host core
#   suites under AddressSanitizer + UndefinedBehaviorSanitizer (scripts/lib/sanitize.sh); package: the Debian
#   package installed, started and removed again (scripts/lib/package.sh; as root only); lint: the layout check
#   (scripts/format.sh --check) and ESLint (scripts/lib/lint.sh).
# While working on one area, ZORVA_CTEST_ARGS (e.g. "-R Postgres"), ZORVA_VITEST_ARGS and ZORVA_E2E_ARGS
# (file filters such as "query") narrow each runner; the full run leaves them unset.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD

TEST_TMP=$(mktemp -d /tmp/zorva-tests.XXXXXX)
export TEST_TMP
source scripts/lib/test-services.sh
cleanup() { stop_services; rm -rf "$TEST_TMP"; }
trap cleanup EXIT

# Everything a desktop program would write under the home folder goes to the temporary folder.
for d in config data cache state runtime; do mkdir -p "$TEST_TMP/xdg/$d"; done
chmod 700 "$TEST_TMP/xdg/runtime"
export XDG_CONFIG_HOME="$TEST_TMP/xdg/config" XDG_DATA_HOME="$TEST_TMP/xdg/data"
export XDG_CACHE_HOME="$TEST_TMP/xdg/cache" XDG_STATE_HOME="$TEST_TMP/xdg/state"
export XDG_RUNTIME_DIR="$TEST_TMP/xdg/runtime"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
export ZORVA_BIN_DIR="$ROOT/build/bin" ZORVA_DIST_DIR="$ROOT/dist"

# An unlocked keyring inside this private session, so credential tests never meet an unlock prompt.
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  eval "$(printf 'zorva-ci' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL 2>/dev/null || true
fi

suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(ctest vitest e2e fuzz sanitize package lint)
want() { local s; for s in "${suites[@]}"; do [ "$s" = "$1" ] && return 0; done; return 1; }

RESULTS="$TEST_TMP/results"; : > "$RESULTS"

# Every process a suite starts ends with it. Each suite runs with a mark of its own in its environment, which
# every process it starts inherits (the browsers, the host started by WebKitWebDriver, the services); after the
# suite, whatever still carries the mark is named and ended. The engines started above carry no mark.
marked() { # marked NAME COMMAND...: runs the command with the suite's mark, then ends what it left running
  local name=$1; shift
  ZORVA_SUITE_MARK="$TEST_TMP/$name" "$@"
  local rc=$?
  reap "$name"
  return $rc
}
reap() { # reap NAME: ends the processes that carry the mark of suite NAME
  local mark="ZORVA_SUITE_MARK=$TEST_TMP/$1" pids=() p
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qxF "$mark" && pids+=("${p#/proc/}")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  for p in "${pids[@]}"; do
    echo "[tests] $1 left running: $p $({ tr '\0' ' ' < "/proc/$p/cmdline"; } 2>/dev/null | cut -c1-160)"
  done
  kill -TERM "${pids[@]}" 2>/dev/null
  sleep 1
  kill -KILL "${pids[@]}" 2>/dev/null
  return 0
}

# The sanitizer and fuzz suites share one clang build (scripts/lib/checked-build.sh). It compiles at the lowest
# priority while the suites below run: they spend much of their time waiting on engines, browsers and the
# display, and the build takes only what they leave. fuzz.sh and sanitize.sh find it done (or build what is
# missing). Lint, which needs only the sources, runs the same way.
checked_pid=""
if want fuzz || want sanitize; then
  checked_start=$SECONDS
  nice -n 19 bash scripts/lib/checked-build.sh "$TEST_TMP/checked-build.log" &
  checked_pid=$!
fi
# A suite run in the background by its own script; its output is shown and counted when it is collected.
declare -A beside_pid beside_start
beside() { # beside NAME NICENESS SCRIPT: starts the suite
  : > "$TEST_TMP/$1.counts"
  beside_start[$1]=$SECONDS
  marked "$1" nice -n "$2" bash "$3" "$TEST_TMP/$1.counts" > "$TEST_TMP/$1.log" 2>&1 &
  beside_pid[$1]=$!
}
collect() { # collect NAME TITLE: waits for a suite started with beside, shows its output and counts it
  [ -n "${beside_pid[$1]:-}" ] || return 0
  echo "[tests] $1 ($2)"
  wait "${beside_pid[$1]}" || true
  local ended=$SECONDS
  cat "$TEST_TMP/$1.log"
  read -r p f < <(tail -1 "$TEST_TMP/$1.counts" 2>/dev/null || echo "0 1")
  record "$1" "${p:-0}" "${f:-1}" "$((ended - beside_start[$1])) s beside the others, $((SECONDS - mark)) s after the last suite"
}
want lint && beside lint 19 scripts/lib/lint.sh
# Each suite's line gives the seconds since the previous line, so a slow suite shows in the log.
mark=$SECONDS
record() { # record NAME PASSED FAILED [TIME]: TIME for a suite that ran beside others
  echo "$1 $2 $3" >> "$RESULTS"
  echo "[tests] $1: $2 passed, $3 failed (${4:-$((SECONDS - mark)) s})"
  mark=$SECONDS
}

if want ctest || want e2e || want sanitize; then
  start_mariadb || { record engines 0 1; }
  start_redis || { record engines 0 1; }
  start_postgres || { record engines 0 1; }
  start_http_fixture || { record api-server 0 1; }
  start_mongo_fixture || { record mongo-server 0 1; }
  start_sshd || { record sshd 0 1; }
fi

# Counts of a vitest run from its JSON report (a missing report counts as one failure).
vitest_counts() {
  node -e '
    const fs = require("fs");
    try { const r = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
          // A file that fails to load has no failed tests of its own: count it as one failure.
          let failed = r.numFailedTests;
          if (failed === 0 && r.success === false) failed = 1;
          console.log(r.numPassedTests, failed);
    } catch { console.log(0, 1); }' "$1"
}

if want ctest; then
  echo "[tests] ctest (host and service)"
  # In CI a failed test runs once more, as the browser flows do: a test that fails twice fails the run, and a
  # first failure still shows in the log.
  retry=()
  [ -n "${CI:-}" ] && retry=(--repeat until-pass:2)
  marked ctest ctest --test-dir build --parallel "$(nproc)" --output-on-failure --timeout 600 "${retry[@]}" ${ZORVA_CTEST_ARGS:-} 2>&1 |
    tee "$TEST_TMP/ctest.log"
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$TEST_TMP/ctest.log" | tail -1)
  if [ -n "$summary" ]; then
    failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/')
    total=$(echo "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
    record ctest $((total - failed)) "$failed"
  elif grep -q 'No tests were found' "$TEST_TMP/ctest.log"; then
    record ctest 0 0
  else
    record ctest 0 1
  fi
fi

if want vitest; then
  echo "[tests] vitest (front end)"
  marked vitest npx vitest run --reporter=default --reporter=json --outputFile="$TEST_TMP/vitest.json" \
    ${ZORVA_VITEST_ARGS:-} 2>&1
  read -r p f < <(vitest_counts "$TEST_TMP/vitest.json")
  record vitest "$p" "$f"
fi

if want e2e; then
  echo "[tests] e2e (Chromium and the real host)"
  # Browser flows use the service's fixed port; one run at a time on this machine.
  # ZORVA_E2E_LOCK_HELD=1: the caller already holds the lock (a landing script keeping main still).
  e2e_lock=(flock /tmp/zorva-e2e.lock)
  [ -n "${ZORVA_E2E_LOCK_HELD:-}" ] && e2e_lock=()
  # The wait for another run's flows is said, so that it can be told apart from the flows' own time.
  marked e2e "${e2e_lock[@]}" bash -c 'echo "[tests] e2e: started after $(($(date +%s) - $0)) s waiting for the lock"
    exec "$@"' "$(date +%s)" npx vitest run --config e2e/vitest.config.ts \
    --reporter=default --reporter=json --outputFile="$TEST_TMP/e2e.json" ${ZORVA_E2E_ARGS:-} 2>&1
  read -r p f < <(vitest_counts "$TEST_TMP/e2e.json")
  record e2e "$p" "$f"
fi

# A suite run by its own script, which appends "passed failed" to the file it is given.
script_suite() { # script_suite NAME TITLE SCRIPT
  echo "[tests] $1 ($2)"
  : > "$TEST_TMP/$1.counts"
  marked "$1" bash "$3" "$TEST_TMP/$1.counts"
  read -r p f < <(tail -1 "$TEST_TMP/$1.counts" 2>/dev/null || echo "0 1")
  record "$1" "${p:-0}" "${f:-1}"
}
if [ -n "$checked_pid" ]; then
  if wait "$checked_pid"; then export ZORVA_CHECKED_BUILD=ok; else export ZORVA_CHECKED_BUILD=failed; fi
  echo "[tests] checked build (clang, ASan + UBSan + fuzzer coverage): $ZORVA_CHECKED_BUILD, $((SECONDS - checked_start)) s after it started, $((SECONDS - mark)) s after the last suite"
fi
# The fuzz targets run for a fixed time each, beside the sanitizer suite, which waits on its engines much of the
# time: fuzzing takes what the suite leaves (a target gets fewer executions on a busy machine, never a longer run).
want fuzz && beside fuzz 10 scripts/lib/fuzz.sh
want sanitize && script_suite sanitize "service and host core suites under ASan + UBSan" scripts/lib/sanitize.sh
collect fuzz "libFuzzer targets, ${ZORVA_FUZZ_SECONDS:-12} s each, run beside the sanitizer suite"
want package && script_suite package "the Debian package: install, first window, removal" scripts/lib/package.sh
collect lint "layout and ESLint, run beside the other suites"

passed=0; failed=0
while read -r _ p f; do passed=$((passed + p)); failed=$((failed + f)); done < "$RESULTS"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
