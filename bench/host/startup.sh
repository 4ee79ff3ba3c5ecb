#!/usr/bin/env bash
# Host start-up: time from launch to the first painted page, and resident memory of the host's processes
# (UI, web and network processes). Run by hand: bash bench/host/startup.sh [runs]
# Needs a built tree (bash scripts/setup.sh) and runs under its own virtual display and session bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
if [ -z "${ZORVA_BENCH_INNER:-}" ]; then
  exec env ZORVA_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" "$runs"
fi
source bench/host/held_service.sh
total=0
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.bench$i ./build/bin/zorvasql-studio >/dev/null 2>&1 &
  pid=$!
  # first paint: the window is mapped and its pixels are no longer a blank surface
  until w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1) && [ -n "$w" ] &&
        [ "$(import -window "$w" png:- 2>/dev/null | identify -format %k - 2>/dev/null || echo 0)" -gt 40 ]; do
    sleep 0.02
  done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  total=$((total + ms))
  sleep 1
  rss=0
  for p in $pid $(pgrep -P $pid || true); do   # the UI process and its web and network processes
    kb=$(awk '/VmRSS/{print $2}' /proc/$p/status 2>/dev/null || true)
    rss=$((rss + ${kb:-0}))
  done
  echo "run $i: first paint ${ms} ms, resident ${rss} KiB"
  kill -TERM $pid; wait $pid || true
done
kill $holder
echo "mean first paint: $((total / runs)) ms over $runs runs"
