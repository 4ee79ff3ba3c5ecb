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
export XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"' EXIT
port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});')
# The real service, already running with its own token file, as after an earlier launch: each start
# proves it and uses it (the host starts none).
export ZORVA_TOKEN_FILE="$XDG_DATA_HOME/service.token"
(umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$ZORVA_TOKEN_FILE")
PORT=$port ZORVA_DATA_DIR="$XDG_DATA_HOME/service" ./build/bin/zorvasql-backend >/dev/null 2>&1 &
holder=$!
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
