# Sourced by the host benchmarks: fresh XDG folders (removed on exit) and the real service, already running
# with its own token file, as after an earlier launch: each start of the host proves it and uses it (the host
# starts none). Sets `port` and `holder` (the service's process id).
export XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"' EXIT
port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});')
export ZORVA_TOKEN_FILE="$XDG_DATA_HOME/service.token"
(umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$ZORVA_TOKEN_FILE")
PORT=$port ZORVA_DATA_DIR="$XDG_DATA_HOME/service" ./build/bin/zorvasql-backend >/dev/null 2>&1 &
holder=$!
