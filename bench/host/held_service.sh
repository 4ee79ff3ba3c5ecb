# Sourced by the host benchmarks: fresh XDG folders (removed on exit) and the real service, already running
# with its own token file, as after an earlier launch: each start of the host proves it and uses it (the host
# starts none). A host adopts such a service and stops it when it quits, so `held_service_up` starts it again
# before the next start of a host. Sets `port` and `holder` (the service's process id).
# ZORVA_BENCH_SERVICE=spawn holds no service: each host starts its own (the one beside its program file), as on
# a user's first start after logging in, and stops it when it quits.
export XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"' EXIT
port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});')
export ZORVA_TOKEN_FILE="$XDG_DATA_HOME/service.token"
(umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$ZORVA_TOKEN_FILE")
holder=
held_service_up() {
  [ "${ZORVA_BENCH_SERVICE:-held}" != spawn ] || return 0
  # alive and not a zombie (the host kills it with SIGKILL; this shell reaps it below)
  if [ -n "$holder" ] && [ "$(awk '{print $3}' "/proc/$holder/stat" 2>/dev/null)" != Z ] &&
     kill -0 "$holder" 2>/dev/null; then return; fi
  [ -z "$holder" ] || wait "$holder" 2>/dev/null || true
  PORT=$port ZORVA_DATA_DIR="$XDG_DATA_HOME/service" ./build/bin/zorvasql-backend >/dev/null 2>&1 &
  holder=$!
  disown "$holder"  # the host may kill it: no job report
  local tries=0
  until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    sleep 0.05; tries=$((tries + 1))
    [ $tries -lt 200 ] || { echo "the service did not start on port $port" >&2; exit 1; }
  done
}
held_service_up
