#!/usr/bin/env bash
# SQL dump of a 1,000,000-row table through zorvasql-backend against the engine's own dump tool on
# the same data (sqlite3 .dump; mariadb-dump when MariaDB can be started). Prints times, the ratio
# service / tool and the service's peak resident memory. Run by hand:  bash bench/transfer/dump_bench.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/transfer/bench-service.sh

# dump_through_service CONNECTION_JSON DATABASE OUT_FILE: prints the seconds taken
dump_through_service() {
  printf '{"connection":%s,"database":"%s","withData":true}' "$1" "$2" > "$TEST_TMP/body.json"
  run_job jobs/dump-sql "$TEST_TMP/body.json" "$3"
}

# Rows in a dump: value tuples at a line start or after VALUES.
count_rows() { grep -o -E '^\(|VALUES \(' "$1" | wc -l; }

report() { # NAME SERVICE_SECONDS TOOL_SECONDS SERVICE_ROWS TOOL_ROWS
  printf '%-8s rows %s (tool %s)  service %.2f s  tool %.2f s  ratio %.2f  service peak RSS %s MiB\n' \
    "$1" "$4" "$5" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$(peak_mib)"
}

echo "building a $ROWS-row SQLite table..."
sqlite3 "$TEST_TMP/big.db" "$SQLITE_BIG"
echo "service idle peak RSS $(peak_mib) MiB"
svc=$(dump_through_service "{\"type\":\"sqlite\",\"filePath\":\"$TEST_TMP/big.db\",\"name\":\"b\"}" main "$TEST_TMP/service.sql")
start=$(now); sqlite3 "$TEST_TMP/big.db" .dump > "$TEST_TMP/tool.sql"; tool=$(echo "$(now) - $start" | bc)
report SQLite "$svc" "$tool" "$(count_rows "$TEST_TMP/service.sql")" "$(grep -c '^INSERT' "$TEST_TMP/tool.sql")"

if [ "${SKIP_MARIADB:-}" != 1 ] && start_mariadb > /dev/null; then
  echo "building a $ROWS-row MariaDB table..."
  mariadb --no-defaults --socket="$ZORVA_TEST_MYSQL_SOCKET" -uroot -e "CREATE DATABASE bench;
    $MARIADB_BIG"
  conn="{\"type\":\"mysql\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_MYSQL_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_MYSQL_PASSWORD\",\"name\":\"m\"}"
  svc=$(dump_through_service "$conn" bench "$TEST_TMP/service-m.sql")
  start=$(now)
  mariadb-dump --no-defaults -h127.0.0.1 -P"$ZORVA_TEST_MYSQL_PORT" -uzorva -p"$ZORVA_TEST_MYSQL_PASSWORD" --single-transaction bench > "$TEST_TMP/tool-m.sql"
  tool=$(echo "$(now) - $start" | bc)
  report MariaDB "$svc" "$tool" "$(count_rows "$TEST_TMP/service-m.sql")" "$(grep -o '),(' "$TEST_TMP/tool-m.sql" | wc -l) + INSERTs"
fi
