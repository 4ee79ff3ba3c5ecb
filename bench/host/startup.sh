#!/usr/bin/env bash
# Host start-up: time from launch to the first paint of the page (the workspace's first view, not the menu bar),
# against a bare WebKitGTK window loading a small page the same way (from memory through a URI scheme handler)
# and painting the same way (on the CPU when the machine has no graphics processor, as the host does), measured
# in the same run, alternating, the order swapped every round.
# Run by hand: bash bench/host/startup.sh [rounds]
# Needs a built tree: cmake --build build --target zorvasql-studio zorvasql-backend zorva_bare_webkit zorva_first_paint
# ZORVA_BENCH_BASELINE=path/to/zorvasql-studio measures an earlier host build in the same rounds as well;
# ZORVA_HOST_BIN and ZORVA_BARE_BIN pick other builds of the host and of the reference window.
#
# The clock stops when the window's page area (below its top 40 rows, where the host's menu bar is, for both
# windows) first shows 40 or more distinct colours: a blank or single-colour view never does, text and an
# interface do (bench/host/first_paint.cpp, driven by the X Damage extension). Each round checks the work: the
# first painted frame must already be the page as it stands a second later (the workspace's first view for the
# host, its text for the bare window; see `likeness`); a round that fails stops the run.
# The service runs beforehand, as after an earlier launch: each host start proves and adopts it.
# ZORVA_BENCH_SERVICE=spawn: no service runs beforehand; each host start launches its own and waits until it is
# ready, as a user's first start after logging in does (bench/host/held_service.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-7}
if [ -z "${ZORVA_BENCH_INNER:-}" ]; then
  exec env ZORVA_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- bash "$0" "$rounds"
fi
host=${ZORVA_HOST_BIN:-./build/bin/zorvasql-studio}
bare=${ZORVA_BARE_BIN:-./build/bench/zorva_bare_webkit}
timer=./build/bench/zorva_first_paint
for f in "$host" build/bin/zorvasql-backend "$bare" "$timer" ${ZORVA_BENCH_BASELINE:+"$ZORVA_BENCH_BASELINE"}; do
  [ -x "$f" ] || { echo "missing $f (build it first)" >&2; exit 1; }
done
# The host paints on the CPU where there is no DRM render node and leaves a value set by the user; the bare
# window gets the same.
bare_env=()
if ! ls /dev/dri/renderD* >/dev/null 2>&1; then bare_env=(WEBKIT_SKIA_ENABLE_CPU_RENDERING=1); fi
[ -z "${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-}" ] || bare_env=()
source bench/host/held_service.sh
shots=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$shots"' EXIT

tree() {  # a process and all its descendants
  local p=$1
  echo "$p"
  for c in $(pgrep -P "$p" || true); do tree "$c"; done
}

# Ends a program and every process under it, and waits until all are gone, so rounds never overlap.
stop_tree() {
  local pids
  pids=$(tree "$1")
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 100); do
    local alive=0
    for p in $pids; do
      if [ -e "/proc/$p" ] && [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" != Z ]; then alive=1; fi
    done
    [ $alive = 1 ] || return 0
    sleep 0.05
  done
  for p in $pids; do kill -KILL "$p" 2>/dev/null || true; done
}

# Likeness of image $1 to image $2 (P6 images, the first frame of a page and the same page a second later): the
# correlation of their pixels' brightness, 1.00 for the same picture, near 0 for another one. A view that fades
# in or dims behind a dialog keeps its likeness; a blank page, an error page or a loading screen does not.
likeness() {
  python3 - "$1" "$2" <<'PY'
import sys
def luma(path):
    data = open(path, 'rb').read()
    fields, rest, pos = [], data, 0
    while len(fields) < 4:  # P6 width height maxval, then one whitespace byte
        while rest[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not rest[end:end + 1].isspace(): end += 1
        fields.append(rest[pos:end]); pos = end
    px = rest[pos + 1:]
    return [0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2] for i in range(0, len(px) - 2, 3 * 7)]
a, b = luma(sys.argv[1]), luma(sys.argv[2])
n = min(len(a), len(b)); a, b = a[:n], b[:n]
ma, mb = sum(a) / n, sum(b) / n
cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
va = sum((x - ma) ** 2 for x in a); vb = sum((y - mb) ** 2 for y in b)
print(f"{cov / (va * vb) ** 0.5 if va and vb else (1.0 if va == vb else 0.0):.2f}")
PY
}

# One start: prints "LABEL MS LIKENESS". $1 = label, $2 = the least likeness of the first frame to the settled view.
measure() {
  local label=$1 share=$2 out ms colours size pid
  shift 2
  out=$("$timer" --skip-top 40 --colours 40 --save "$shots/first.ppm" -- "$@") || {
    echo "$label: no page painted" >&2
    exit 1
  }
  read -r _ ms colours size pid <<<"$out"
  # The settled view, a second later: the first frame must already be the page, not a passing state.
  sleep 1
  rm -f "$shots/settled.ppm"
  local w
  w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  if [ -n "$w" ]; then
    import -window "$w" -crop "+0+40" +repage -depth 8 "$shots/settled.ppm" 2>/dev/null || true
  fi
  local got=1.00
  if [ -s "$shots/settled.ppm" ]; then got=$(likeness "$shots/first.ppm" "$shots/settled.ppm"); fi
  stop_tree "$pid"
  if awk -v g="$got" -v s="$share" 'BEGIN { exit !(g < s) }'; then
    cp "$shots/first.ppm" "/tmp/zorva-startup-$label-first.ppm"
    cp "$shots/settled.ppm" "/tmp/zorva-startup-$label-settled.ppm" 2>/dev/null || true
    echo "$label: the first painted frame is not the page (likeness $got to the settled view, $colours colours, $size); kept in /tmp/zorva-startup-$label-first.ppm" >&2
    exit 1
  fi
  echo "$label $ms $got"
}

# A returning user's start: one start beforehand closes the first-start guide (Escape), as a user does once, so
# every measured start opens on the workspace itself, as every start after the first does (the guide's flag is
# kept in the page's local storage, in this run's data folder). The check of each round fails should the guide
# still come up.
warm_up() {
  held_service_up
  local out pid w
  out=$("$timer" --skip-top 40 --colours 40 -- env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.warm "$host") || {
    echo "warm-up: no page painted" >&2
    exit 1
  }
  read -r _ _ _ _ pid <<<"$out"
  sleep 2
  w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -n "$w" ] && xdotool windowfocus --sync "$w" key Escape 2>/dev/null || true
  sleep 2  # local storage reaches its file
  stop_tree "$pid"
}
warm_up

results=()
for i in $(seq "$rounds"); do
  order=(host bare)
  [ $((i % 2)) = 1 ] || order=(bare host)
  for who in "${order[@]}"; do
    case $who in
      host)
        held_service_up
        results+=("$(measure host 0.8 env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.start$i "$host")")
        if [ -n "${ZORVA_BENCH_BASELINE:-}" ]; then
          held_service_up
          # Not held to the check: an earlier build's first frame may lack part of the page (the sidebar came in
          # a frame later before the static first view); its time then counts to that frame, which favours it.
          results+=("$(measure baseline 0 env ZORVA_SERVICE_PORT=$port ZORVA_APP_ID=com.zorva.sqlstudio.startb$i "$ZORVA_BENCH_BASELINE")")
        fi
        ;;
      bare) results+=("$(measure bare 0.8 env "${bare_env[@]}" "$bare")") ;;
    esac
  done
done
kill "$holder" 2>/dev/null || true

printf '%s\n' "${results[@]}" | awk -v la="$(cut -d' ' -f1-3 /proc/loadavg)" -v cpu="${bare_env[*]:-as set}" -v svc="${ZORVA_BENCH_SERVICE:-held}" '
  { ms[$1] = ms[$1] " " $2; printf "  %-9s first paint %7.1f ms (likeness of the first frame to the settled view %.2f)\n", $1, $2, $3 }
  function median(list,   a, m, i, j, t) {
    m = split(substr(list, 2), a, " ")
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((m + 1) / 2)]
  }
  END {
    h = median(ms["host"]); b = median(ms["bare"])
    printf "median first paint: host %.1f ms, bare WebKitGTK window %.1f ms (%s), ratio %.2f\n", h, b, cpu, h / b
    if ("baseline" in ms) { c = median(ms["baseline"]); printf "baseline host %.1f ms, ratio %.2f\n", c, c / b }
    print "service " svc ", load average " la
  }'
