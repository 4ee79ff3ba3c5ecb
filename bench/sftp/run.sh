#!/usr/bin/env bash
# SFTP throughput of the service against OpenSSH's own client on the same file and server, measured in the
# same run: a private sshd (as the test script starts it), zorvasql-backend on a free port, and a file of
# SIZE_MB random bytes. Each round uploads it with `sftp put` and with the service (POST /sftp/upload-path,
# and the multipart POST /sftp/upload the browser road uses), and downloads it with `sftp get` and with the
# service (POST /sftp/download-to-path); every copy's SHA-256 is checked against the source before its time
# counts. Prints the median seconds, MB/s and the ratio service throughput / OpenSSH throughput.
# Usage (from the repository root, after the build): bash bench/sftp/run.sh [rounds]
#   env: SIZE_MB (200); ZORVA_BENCH_BACKEND, another build of the service to measure (an earlier one);
#   ZORVA_BENCH_BASELINE, an earlier build whose download-to-path is timed in the same rounds as well
#   (after `sftp get` and the service's own download, the order of the two swapped every round)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROUNDS=${1:-3}
SIZE_MB=${SIZE_MB:-200}
source scripts/lib/test-services.sh
TEST_TMP=$(mktemp -d)
chmod 755 "$TEST_TMP"
SERVICE_PID=
BASE_PID=
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true
  [ -n "$BASE_PID" ] && kill "$BASE_PID" 2>/dev/null || true
  stop_services
  rm -rf "$TEST_TMP"
}
trap cleanup EXIT

start_sshd > /dev/null
PORT=$(free_port)
source bench/transfer/service-token.sh
ZORVA_SECRET_STORE=file ZORVA_TOKEN_FILE="$TEST_TMP/token" ZORVA_DATA_DIR="$TEST_TMP/data" PORT=$PORT \
  "${ZORVA_BENCH_BACKEND:-build/bin/zorvasql-backend}" > "$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
API="http://127.0.0.1:$PORT/api"
wait_for 20 curl -sf "$API/connections"
BASE_API=
if [ -n "${ZORVA_BENCH_BASELINE:-}" ]; then
  BASE_PORT=$(free_port)
  ZORVA_SECRET_STORE=file ZORVA_TOKEN_FILE="$TEST_TMP/token" ZORVA_DATA_DIR="$TEST_TMP/base-data" PORT=$BASE_PORT \
    "$ZORVA_BENCH_BASELINE" > "$TEST_TMP/base-service.log" 2>&1 &
  BASE_PID=$!
  BASE_API="http://127.0.0.1:$BASE_PORT/api"
  wait_for 20 curl -sf "$BASE_API/connections"
fi

home=$ZORVA_TEST_SSH_HOME
mkdir -p "$TEST_TMP/local"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$TEST_TMP/local/source.bin"
want=$(sha256sum < "$TEST_TMP/local/source.bin" | cut -d' ' -f1)
jq -n --arg host "$ZORVA_TEST_SSH_HOST" --argjson port "$ZORVA_TEST_SSH_PORT" --arg user "$ZORVA_TEST_SSH_USER" \
  --rawfile key "$ZORVA_TEST_SSH_KEY" \
  '{id: "bench_ssh", name: "bench", type: "ssh", isSshOnly: true, useSsh: true, host: $host, user: $user,
    sshHost: $host, sshPort: $port, sshUsername: $user, sshPrivateKey: $key}' > "$TEST_TMP/profile.json"
curl -sf -X POST -H 'Content-Type: application/json' --data-binary "@$TEST_TMP/profile.json" "$API/connections" > /dev/null
[ -n "$BASE_API" ] && curl -sf -X POST -H 'Content-Type: application/json' --data-binary "@$TEST_TMP/profile.json" \
  "$BASE_API/connections" > /dev/null
# The sshd's host key, accepted as a user does at first contact (an earlier build may record it by itself).
fingerprint=$(ssh-keygen -l -E sha256 -f "$(dirname "$ZORVA_TEST_SSH_KEY")/host_ed25519.pub" | cut -d' ' -f2)
accept=$(jq -nc --arg host "$ZORVA_TEST_SSH_HOST" --argjson port "$ZORVA_TEST_SSH_PORT" --arg fp "$fingerprint" \
  '{host: $host, port: $port, acceptHostKey: $fp}')
curl -sf -X POST -H 'Content-Type: application/json' --data "$accept" "$API/ssh/host-key" > /dev/null
[ -n "$BASE_API" ] && { curl -s -X POST -H 'Content-Type: application/json' --data "$accept" "$BASE_API/ssh/host-key" \
  > /dev/null || true; }

now() { date +%s.%N; }
check() { # check FILE LABEL: the copy must be the source, byte for byte
  local got; got=$(sha256sum < "$1" | cut -d' ' -f1)
  [ "$got" = "$want" ] || { echo "$2: checksum differs ($got, want $want)" >&2; exit 1; }
}
SFTP=(sftp -q -i "$ZORVA_TEST_SSH_KEY" -P "$ZORVA_TEST_SSH_PORT" -o StrictHostKeyChecking=no
      -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -b -)
target="$ZORVA_TEST_SSH_USER@$ZORVA_TEST_SSH_HOST"
ssh_put() { echo "put $TEST_TMP/local/source.bin $home/ref-up.bin" | "${SFTP[@]}" "$target" > /dev/null; }
ssh_get() { echo "get $home/ref-up.bin $TEST_TMP/local/ref-down.bin" | "${SFTP[@]}" "$target" > /dev/null; }
call() { # call ROUTE JSON [API]: fails unless the reply says success
  local reply; reply=$(curl -s -X POST -H 'Content-Type: application/json' --data "$2" "${3:-$API}/$1")
  [ "$(jq -r .success <<< "$reply")" = true ] || { echo "$1: $reply" >&2; exit 1; }
}
svc_put() {
  call sftp/upload-path "$(jq -nc --arg dir "$home/svc" --arg p "$TEST_TMP/local/source.bin" \
    '{connectionId: "bench_ssh", remoteDir: $dir, localPath: $p}')"
}
svc_form() {
  local reply; reply=$(curl -s -F connectionId=bench_ssh -F "remoteDir=$home/form" \
    -F "file=@$TEST_TMP/local/source.bin;filename=source.bin" "$API/sftp/upload")
  [ "$(jq -r .success <<< "$reply")" = true ] || { echo "sftp/upload: $reply" >&2; exit 1; }
}
svc_get() {
  call sftp/download-to-path "$(jq -nc --arg r "$home/ref-up.bin" --arg p "$TEST_TMP/local/svc-down.bin" \
    '{connectionId: "bench_ssh", remotePath: $r, localPath: $p}')"
}
base_get() {
  call sftp/download-to-path "$(jq -nc --arg r "$home/ref-up.bin" --arg p "$TEST_TMP/local/base-down.bin" \
    '{connectionId: "bench_ssh", remotePath: $r, localPath: $p}')" "$BASE_API"
}
mkdir -p "$home/svc" "$home/form"
[ "$(id -u)" -eq 0 ] && chown "$ZORVA_TEST_SSH_USER": "$home/svc" "$home/form"
timed() { local start; start=$(now); "$@"; echo "$(now) - $start" | bc; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

declare -A times
for ((round = 1; round <= ROUNDS; round++)); do
  times[ssh_put]+="$(timed ssh_put)"$'\n'; check "$home/ref-up.bin" "sftp put"
  times[svc_put]+="$(timed svc_put)"$'\n'; check "$home/svc/source.bin" "service upload-path"
  times[svc_form]+="$(timed svc_form)"$'\n'; check "$home/form/source.bin" "service multipart upload"
  times[ssh_get]+="$(timed ssh_get)"$'\n'; check "$TEST_TMP/local/ref-down.bin" "sftp get"
  if [ -n "$BASE_API" ] && ((round % 2 == 0)); then
    times[base_get]+="$(timed base_get)"$'\n'; check "$TEST_TMP/local/base-down.bin" "baseline download-to-path"
  fi
  times[svc_get]+="$(timed svc_get)"$'\n'; check "$TEST_TMP/local/svc-down.bin" "service download-to-path"
  if [ -n "$BASE_API" ] && ((round % 2 == 1)); then
    times[base_get]+="$(timed base_get)"$'\n'; check "$TEST_TMP/local/base-down.bin" "baseline download-to-path"
  fi
  rm -f "$TEST_TMP/local/ref-down.bin" "$TEST_TMP/local/svc-down.bin" "$TEST_TMP/local/base-down.bin"
done

m() { printf '%s' "${times[$1]}" | median; }
row() { # row LABEL SERVICE_KEY OPENSSH_KEY
  local s o; s=$(m "$2"); o=$(m "$3")
  printf '| %s | %.2f s (%.0f MB/s) | %.2f s (%.0f MB/s) | %.2f |\n' "$1" "$s" "$(echo "$SIZE_MB / $s" | bc -l)" \
    "$o" "$(echo "$SIZE_MB / $o" | bc -l)" "$(echo "$o / $s" | bc -l)"
}
echo "SFTP, $SIZE_MB MB of random bytes, median of $ROUNDS rounds, every copy checked by SHA-256"
echo "| Transfer | Service | OpenSSH sftp | Ratio (service/OpenSSH throughput) |"
echo "|---|---|---|---|"
row "upload (upload-path)" svc_put ssh_put
row "upload (multipart)" svc_form ssh_put
row "download (download-to-path)" svc_get ssh_get
[ -n "$BASE_API" ] && row "download (download-to-path), baseline build" base_get ssh_get
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for key in "${!times[@]}"; do echo "$key (s, in round order): $(printf '%s' "${times[$key]}" | tr '\n' ' ')"; done
