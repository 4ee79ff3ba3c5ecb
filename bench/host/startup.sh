#!/usr/bin/env bash
# Host start-up: time from launch to the first paint of the page itself (not the menu bar over a blank view),
# and resident memory of the host's processes (UI, web and network processes), against a bare WebKitGTK window
# (bench/host/bare_webkit.cpp, WebKit's default settings) showing a small page, timed the same way in the same
# run, alternating. Run by hand: bash bench/host/startup.sh [runs]
# Needs a built tree and the reference window: cmake --build build --target zorvasql-studio zorva_bare_webkit
# ZORVA_BENCH_BASELINE=path/to/zorvasql-studio times an earlier host build in the same run as well;
# ZORVA_HOST_BIN and ZORVA_BARE_BIN pick other builds of the host and of the reference window.
# Runs under its own virtual display and session bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
if [ -z "${ZORVA_BENCH_INNER:-}" ]; then
  exec env ZORVA_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" "$runs"
fi
host=${ZORVA_HOST_BIN:-./build/bin/zorvasql-studio}
bare=${ZORVA_BARE_BIN:-./build/bench/zorva_bare_webkit}
for f in "$host" build/bin/zorvasql-backend "$bare"; do
  [ -x "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
source bench/host/held_service.sh
# The reference's page: text over the whole view, so its first paint shows below the strip left out (as the
# workspace does); a file of its own, loaded as the host loads its page.
page_file=$(mktemp --suffix=.html)
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$page_file"' EXIT
{
  echo '<!doctype html><html><body style="font-family:sans-serif;margin:48px 24px">'
  for i in $(seq 24); do echo "<p>Bare window, line $i: a small page for the start-up reference.</p>"; done
  echo '</body></html>'
} > "$page_file"

# The page has painted when a band of the window below its top 40 px (the host's menu bar is 25 px) shows
# more than 40 colours: a blank view is one or two, the workspace thousands, the reference's text some hundreds.
# Grabbing and counting the band alone takes about 50 ms here (the whole window as PNG about 160 ms), which
# bounds the figures' resolution.
painted() {
  local w=$1 k
  k=$(import -window "$w" -crop 1440x400+0+40 +repage -format %k info: 2>/dev/null || echo 0)
  [ "${k:-0}" -gt 40 ]
}

# Starts a program and prints its label, the ms from launch to its page's first paint and its resident KiB
# (the program and the processes under it) one second after.
measure() {
  local label=$1; shift
  local start pid w ms rss=0 kb tries=0
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1) && [ -n "$w" ] && painted "$w"; do
    sleep 0.01; tries=$((tries + 1))
    [ $tries -lt 3000 ] || { echo "$label: no page painted" >&2; kill $pid; exit 1; }
  done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  sleep 1
  for p in $pid $(pgrep -P $pid || true); do
    kb=$(awk '/VmRSS/{print $2}' /proc/$p/status 2>/dev/null || true)
    rss=$((rss + ${kb:-0}))
  done
  kill -TERM $pid; wait $pid 2>/dev/null || true
  echo "$label $ms $rss"
}

results=()
for i in $(seq "$runs"); do
  results+=("$(measure host env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.bench$i "$host")")
  results+=("$(measure bare "$bare" "file://$page_file")")
  if [ -n "${ZORVA_BENCH_BASELINE:-}" ]; then
    results+=("$(measure baseline env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.benchb$i "$ZORVA_BENCH_BASELINE")")
  fi
done
kill $holder

printf '%s\n' "${results[@]}" | awk -v la="$(cut -d' ' -f1-3 /proc/loadavg)" '
  { ms[$1] = ms[$1] " " $2; printf "  %-9s first paint of the page %5d ms, resident %7.1f MiB\n", $1, $2, $3 / 1024 }
  function median(list,   a, m, i, j, t) {
    m = split(substr(list, 2), a, " ")
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((m + 1) / 2)]
  }
  END {
    h = median(ms["host"]); b = median(ms["bare"])
    printf "median first paint: host %d ms, bare WebKitGTK window %d ms, ratio %.2f\n", h, b, h / b
    if ("baseline" in ms) { c = median(ms["baseline"]); printf "baseline host %d ms, ratio %.2f\n", c, c / b }
    print "load average " la
  }'
