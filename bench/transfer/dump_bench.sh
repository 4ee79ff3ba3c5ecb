#!/usr/bin/env bash
# SQL dump of a 1,000,000-row table through zorvasql-backend against the engine's own dump tool on
# the same data (sqlite3 .dump; mariadb-dump when MariaDB can be started). Prints times, the ratio
# service / tool and the service's peak resident memory. Run by hand:  bash bench/transfer/dump_bench.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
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
ZORVA_TOKEN_FILE="$TEST_TMP/token" ZORVA_DATA_DIR="$TEST_TMP/data" PORT=$PORT build/bin/zorvasql-backend > "$TEST_TMP/service.log" 2>&1 &
SERVICE_PID=$!
API="http://127.0.0.1:$PORT/api"
wait_for 20 curl -sf "$API/connections"

now() { date +%s.%N; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$SERVICE_PID/status"; }

# dump_through_service CONNECTION_JSON DATABASE OUT_FILE: prints the seconds taken
dump_through_service() {
  local start id status
  start=$(now)
  id=$(curl -s -X POST -H 'Content-Type: application/json' \
    -d "{\"connection\":$1,\"database\":\"$2\",\"withData\":true}" "$API/jobs/dump-sql" | jq -r .jobId)
  while :; do
    curl -s "$API/jobs/$id" > "$TEST_TMP/status.json"
    status=$(jq -r .job.status "$TEST_TMP/status.json")
    [ "$status" != running ] && break
    sleep 0.1
  done
  local end; end=$(now)
  [ "$status" = completed ] || { echo "dump $status: $(jq -r .job.error "$TEST_TMP/status.json")" >&2; exit 1; }
  jq -r .job.result.base64 "$TEST_TMP/status.json" | base64 -d > "$3"
  echo "$end - $start" | bc
}

# Rows in a dump: value tuples at a line start or after VALUES.
count_rows() { grep -o -E '^\(|VALUES \(' "$1" | wc -l; }

report() { # NAME SERVICE_SECONDS TOOL_SECONDS SERVICE_ROWS TOOL_ROWS
  printf '%-8s rows %s (tool %s)  service %.2f s  tool %.2f s  ratio %.2f  service peak RSS %s MiB\n' \
    "$1" "$4" "$5" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$(( $(peak_kb) / 1024 ))"
}

echo "building a $ROWS-row SQLite table..."
sqlite3 "$TEST_TMP/big.db" "CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT, created TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ROWS)
  INSERT INTO big SELECT i, 'name ' || i, i * 0.25, CASE WHEN i % 10 = 0 THEN NULL ELSE 'it''s \\ ' || i END,
  '2024-01-01 10:00:00' FROM n;"
echo "service idle peak RSS $(( $(peak_kb) / 1024 )) MiB"
svc=$(dump_through_service "{\"type\":\"sqlite\",\"filePath\":\"$TEST_TMP/big.db\",\"name\":\"b\"}" main "$TEST_TMP/service.sql")
start=$(now); sqlite3 "$TEST_TMP/big.db" .dump > "$TEST_TMP/tool.sql"; tool=$(echo "$(now) - $start" | bc)
report SQLite "$svc" "$tool" "$(count_rows "$TEST_TMP/service.sql")" "$(grep -c '^INSERT' "$TEST_TMP/tool.sql")"

if [ "${SKIP_MARIADB:-}" != 1 ] && start_mariadb > /dev/null; then
  echo "building a $ROWS-row MariaDB table..."
  mariadb --no-defaults --socket="$ZORVA_TEST_MYSQL_SOCKET" -uroot -e "CREATE DATABASE bench;
    CREATE TABLE bench.big (id INT PRIMARY KEY, name VARCHAR(40), amount DOUBLE, note VARCHAR(40), created DATETIME) ENGINE=InnoDB;
    USE bench;
    INSERT INTO bench.big SELECT seq, CONCAT('name ', seq), seq * 0.25, IF(seq % 10 = 0, NULL, CONCAT('it''s \\\\ ', seq)),
      '2024-01-01 10:00:00' FROM seq_1_to_$ROWS;"
  conn="{\"type\":\"mysql\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_MYSQL_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_MYSQL_PASSWORD\",\"name\":\"m\"}"
  svc=$(dump_through_service "$conn" bench "$TEST_TMP/service-m.sql")
  start=$(now)
  mariadb-dump --no-defaults -h127.0.0.1 -P"$ZORVA_TEST_MYSQL_PORT" -uzorva -p"$ZORVA_TEST_MYSQL_PASSWORD" --single-transaction bench > "$TEST_TMP/tool-m.sql"
  tool=$(echo "$(now) - $start" | bc)
  report MariaDB "$svc" "$tool" "$(count_rows "$TEST_TMP/service-m.sql")" "$(grep -o '),(' "$TEST_TMP/tool-m.sql" | wc -l) + INSERTs"
fi
