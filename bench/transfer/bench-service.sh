# Sourced by the transfer benchmarks from the repository's root: the test engines' helpers, a private
# temporary folder (removed with the engines on exit), zorvasql-backend started on a free port with a
# fresh token (every curl of the script sends it), and the helpers that time a job through it.
# ZORVA_BENCH_BACKEND names another build of the service to measure (an earlier one).
source scripts/lib/test-services.sh
ROWS=${ROWS:-1000000}
TEST_TMP=$(mktemp -d)
SERVICE_PID=
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true
  stop_services
  rm -rf "$TEST_TMP"
}
trap cleanup EXIT

PORT=$(free_port)
source bench/transfer/service-token.sh
# ZORVA_BENCH_BACKEND: another build of the service to measure (an earlier one).
ZORVA_TOKEN_FILE="$TEST_TMP/token" ZORVA_DATA_DIR="$TEST_TMP/data" PORT=$PORT \
  "${ZORVA_BENCH_BACKEND:-build/bin/zorvasql-backend}" > "$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
API="http://127.0.0.1:$PORT/api"
wait_for 20 curl -sf "$API/connections"

now() { date +%s.%N; }
peak_mib() { echo $(( $(awk '/VmHWM/ {print $2}' "/proc/$SERVICE_PID/status") / 1024 )); }
rss_mib() { echo $(( $(awk '/VmRSS/ {print $2}' "/proc/$SERVICE_PID/status") / 1024 )); }
# Starts the peak over (the kernel's clear_refs), so that each step shows its own peak.
reset_peak() { echo 5 > "/proc/$SERVICE_PID/clear_refs" 2>/dev/null || true; }

# report ENGINE STEP SERVICE_SECONDS TOOL_SECONDS CHECK: the step's peak resident memory (reset before each
# step), that peak above the idle service's ($IDLE_MIB, read by the caller), what the service holds once it
# is over, and the tool's own peak resident memory. $STEP_WIDTH is the width of the step's column.
report() {
  local peak; peak=$(peak_mib)
  printf "%-10s %-${STEP_WIDTH:-18}s service %7.2f s  tool %6.2f s  ratio %5.2f  peak RSS %4s MiB (+%s over idle)  after %4s MiB  tool peak %4s MiB  %s\n" \
    "$1" "$2" "$3" "$4" "$(echo "$3 / $4" | bc -l)" "$peak" "$((peak - IDLE_MIB))" "$(rss_mib)" \
    "$(( $(cat "$TEST_TMP/tool-peak") / 1024 ))" "$5"
  reset_peak
}
# Times a tool function and keeps its program's peak resident memory (KiB) in $TEST_TMP/tool-peak: the
# tools run their program behind $TOOL_TIME, which only a timed call sets.
timed() { local s; s=$(now); TOOL_TIME="/usr/bin/time -f %M -o $TEST_TMP/tool-peak" "$@" > /dev/null; echo "$(now) - $s" | bc; }
TOOL_TIME=
echo 0 > "$TEST_TMP/tool-peak"

# run_job ROUTE BODY_FILE [OUT_FILE [UPLOAD]]: runs a job to its end, writes its file when asked; prints
# seconds. With UPLOAD (a file), the file is first sent as a plain body to /uploads and the body's
# "uploadId" placeholder UPLOAD_ID is replaced by the id the service gives it (counted in the time).
run_job() {
  local start id status
  start=$(now)
  if [ -n "${4:-}" ]; then
    id=$(curl -s -X POST -H 'Content-Type: application/octet-stream' --data-binary "@$4" "$API/uploads" | jq -r .uploadId)
    [ "$id" != null ] || { echo "the upload of $4 failed" >&2; exit 1; }
    sed -i "s/UPLOAD_ID/$id/" "$2"
  fi
  id=$(curl -s -X POST -H 'Content-Type: application/json' --data-binary "@$2" "$API/$1" | jq -r .jobId)
  [ "$id" != null ] || { echo "$1 did not start" >&2; exit 1; }
  while :; do
    curl -s "$API/jobs/$id" > "$TEST_TMP/status.json"
    status=$(jq -r .job.status "$TEST_TMP/status.json")
    [ "$status" != running ] && break
    sleep 0.05
  done
  [ "$status" = completed ] || { echo "$1 $status: $(jq -r .job.error "$TEST_TMP/status.json")" >&2; exit 1; }
  # The status names the file; it comes from the job's download address (counted in the time).
  if [ -n "${3:-}" ]; then
    curl -sf "http://127.0.0.1:$PORT$(jq -r .job.result.download "$TEST_TMP/status.json")" -o "$3" \
      || { echo "$1: the download failed" >&2; exit 1; }
    [ "$(stat -c %s "$3")" = "$(jq -r .job.result.size "$TEST_TMP/status.json")" ] \
      || { echo "$1: the downloaded file is not the size the status names" >&2; exit 1; }
  fi
  local end; end=$(now)
  echo "$end - $start" | bc
}

# The table `big` of $ROWS rows both benchmarks work on (every tenth note NULL, the others holding a quote
# and a backslash): in a SQLite file, and in the MariaDB database `bench` (the statement switches to it).
SQLITE_BIG="CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT, created TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ROWS)
  INSERT INTO big SELECT i, 'name ' || i, i * 0.25, CASE WHEN i % 10 = 0 THEN NULL ELSE 'it''s \\ ' || i END,
  '2024-01-01 10:00:00' FROM n;"
MARIADB_BIG="CREATE TABLE bench.big (id INT PRIMARY KEY, name VARCHAR(40), amount DOUBLE, note VARCHAR(40), created DATETIME) ENGINE=InnoDB;
    USE bench;
    INSERT INTO bench.big SELECT seq, CONCAT('name ', seq), seq * 0.25, IF(seq % 10 = 0, NULL, CONCAT('it''s \\\\ ', seq)),
      '2024-01-01 10:00:00' FROM seq_1_to_$ROWS;"
