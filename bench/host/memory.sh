#!/usr/bin/env bash
# Memory of the idle workspace: proportional set size (PSS, from /proc/PID/smaps_rollup) of the host and every
# process under it (its WebKit web and network processes), against a bare WebKitGTK window showing a small page
# (bench/host/bare_webkit.cpp, loaded from memory through a URI scheme handler as the host loads its page),
# measured in the same run, alternating. Each is read after it painted and sat idle. Both paint the same way: on
# the CPU when the machine has no graphics processor (no DRM render node), as the host does.
# Run by hand: bash bench/host/memory.sh [rounds] [idle seconds]
# Needs a built tree and the reference window: cmake --build build --target zorva_bare_webkit
# ZORVA_BENCH_BASELINE=path/to/zorvasql-studio measures an earlier host build in the same run as well;
# ZORVA_HOST_BIN and ZORVA_BARE_BIN pick other builds of the host and of the reference window.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
idle=${2:-8}
if [ -z "${ZORVA_BENCH_INNER:-}" ]; then
  exec env ZORVA_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" "$rounds" "$idle"
fi
host=${ZORVA_HOST_BIN:-./build/bin/zorvasql-studio}
bare=${ZORVA_BARE_BIN:-./build/bench/zorva_bare_webkit}
for f in "$host" build/bin/zorvasql-backend "$bare"; do
  [ -x "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
bare_env=()
if ! ls /dev/dri/renderD* >/dev/null 2>&1; then bare_env=(WEBKIT_SKIA_ENABLE_CPU_RENDERING=1); fi
[ -z "${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-}" ] || bare_env=()
source bench/host/held_service.sh

tree() {  # a process and all its descendants
  local p=$1
  echo "$p"
  for c in $(pgrep -P "$p" || true); do tree "$c"; done
}

pss_of_tree() {  # KiB, the number of processes, and each process's share (name=MiB)
  local total=0 n=0 kb each=""
  for p in $(tree "$1"); do
    kb=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    [ -n "$kb" ] || continue
    total=$((total + kb)); n=$((n + 1))
    each="$each,$(cut -c1-12 "/proc/$p/comm" 2>/dev/null | tr -d ' ,')=$((kb / 1024))"
  done
  echo "$total $n ${each#,}"
}

# Starts a program, waits until its window shows more than a blank surface, lets it sit idle, prints its PSS.
measure() {
  local label=$1; shift
  "$@" >/dev/null 2>&1 &
  local pid=$! w waited=0
  until w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1) && [ -n "$w" ] &&
        [ "$(import -window "$w" png:- 2>/dev/null | identify -format %k - 2>/dev/null || echo 0)" -gt 40 ]; do
    sleep 0.1; waited=$((waited + 1))
    [ $waited -lt 600 ] || { echo "$label: no window painted" >&2; kill $pid; exit 1; }
  done
  sleep "$idle"
  read -r kb n each < <(pss_of_tree $pid)
  kill -TERM $pid; wait $pid 2>/dev/null || true
  echo "$label $kb $n $each"
}

declare -A sums
results=()
for i in $(seq "$rounds"); do
  held_service_up
  results+=("$(measure host env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.mem$i "$host")")
  results+=("$(measure bare env "${bare_env[@]}" "$bare")")
  if [ -n "${ZORVA_BENCH_BASELINE:-}" ]; then
    held_service_up
    results+=("$(measure baseline env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.memb$i "$ZORVA_BENCH_BASELINE")")
  fi
done
kill "$holder" 2>/dev/null || true

printf '%s\n' "${results[@]}" | awk -v la="$(cut -d' ' -f1-3 /proc/loadavg)" -v cpu="${bare_env[*]:-painting as set}" '
  { kb[$1] = kb[$1] " " $2; n[$1] = $3; printf "  %-9s %7.1f MiB PSS (%d processes: %s MiB)\n", $1, $2 / 1024, $3, $4 }
  function median(list,   a, m, i, j, t) {
    m = split(substr(list, 2), a, " ")
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((m + 1) / 2)]
  }
  END {
    h = median(kb["host"]); b = median(kb["bare"])
    printf "median: host %.1f MiB, bare WebKitGTK window %.1f MiB (%s), ratio %.2f\n", h / 1024, b / 1024, cpu, h / b
    if ("baseline" in kb) { c = median(kb["baseline"]); printf "baseline host %.1f MiB, ratio %.2f\n", c / 1024, c / b }
    print "load average " la
  }'
