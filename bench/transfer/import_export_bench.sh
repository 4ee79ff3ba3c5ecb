#!/usr/bin/env bash
# Export and import of a 1,000,000-row table through zorvasql-backend against the engine's own tools on
# the same data, on SQLite, MariaDB and PostgreSQL (the servers when they can be started), plus the
# PostgreSQL SQL dump against pg_dump:
#   export to CSV   — POST /api/jobs/export      vs  sqlite3 -csv / mariadb --batch / psql \copy TO
#   import a CSV    — POST /api/uploads (the file as a plain body) + POST /api/jobs/import with its id
#                     vs  sqlite3 .import / LOAD DATA LOCAL INFILE / psql \copy FROM
#                     (IMPORT_ROAD=base64: the file as Base64 inside the JSON call, as earlier builds take it)
#   SQL dump (PG)   — POST /api/jobs/dump-sql    vs  pg_dump
# Every run checks the rows arrived (counts read with the engine's client) and compares a checksum of every
# column of the re-imported table with the source's. Prints times, the ratio service / tool, the service's
# peak resident memory during the step and above its idle peak, and the tool's own peak (its process,
# not the server's). The import's goals: time ≤ 2 × the tool's, peak ≤ 64 MiB above idle. Run by hand:
#   bash bench/transfer/import_export_bench.sh        (ROWS=100000 for a quick run;
#   ZORVA_BENCH_BACKEND=path/to/zorvasql-backend IMPORT_ROAD=base64 for an earlier build)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/transfer/bench-service.sh
chmod o+x "$TEST_TMP"

export_body() { printf '{"connection":%s,"database":"%s","table":"big","format":"csv"}' "$1" "$2" > "$TEST_TMP/body.json"; }
IMPORT_ROAD=${IMPORT_ROAD:-upload}
import_body() { # CONNECTION DATABASE TABLE CSV_FILE
  if [ "$IMPORT_ROAD" = base64 ]; then
    { printf '{"connection":%s,"database":"%s","table":"%s","format":"csv","createNewTable":true,"contentBase64":"' "$1" "$2" "$3"
      base64 -w0 "$4"; printf '"}'; } > "$TEST_TMP/body.json"
  else
    printf '{"connection":%s,"database":"%s","table":"%s","format":"csv","createNewTable":true,"uploadId":"UPLOAD_ID"}' \
      "$1" "$2" "$3" > "$TEST_TMP/body.json"
  fi
}

# bench ENGINE CONNECTION DATABASE EXPORT_TOOL... : export, then import of the exported file;
# IMPORT_TOOL and COUNT are shell functions defined by the caller.
bench() {
  local engine=$1 conn=$2 db=$3 svc tool
  export_body "$conn" "$db"
  svc=$(run_job jobs/export "$TEST_TMP/body.json" "$TEST_TMP/$engine.csv")
  tool=$(timed export_tool)
  report "$engine" "export csv" "$svc" "$tool" "file rows $(( $(wc -l < "$TEST_TMP/$engine.csv") - 1 ))"
  import_body "$conn" "$db" big_in "$TEST_TMP/$engine.csv"
  local upload=""
  [ "$IMPORT_ROAD" = base64 ] || upload="$TEST_TMP/$engine.csv"
  svc=$(run_job jobs/import "$TEST_TMP/body.json" "" "$upload")
  tool=$(timed import_tool "$TEST_TMP/$engine.csv")
  report "$engine" "import csv" "$svc" "$tool" "rows service $(count big_in), tool $(count big_tool)"
  # The round trip export → import holds the same values: a checksum of every column on both tables.
  local want got
  want=$(checksum big); got=$(checksum big_in)
  [ "$want" = "$got" ] && echo "$engine checksum of the re-imported table matches ($got)" \
    || { echo "$engine checksum differs: source $want, re-imported $got" >&2; exit 1; }
}
# A checksum of the table `big`'s columns in one line (SUMS is the engine's length function).
checksum_sql() { # LENGTH_FUNCTION INTEGER_TYPE TABLE
  echo "SELECT COUNT(*), SUM(id), CAST(ROUND(SUM(amount) * 100) AS $2), SUM($1(name)), SUM($1(note)), COUNT(note),
    SUM($1(CAST(created AS CHAR(19)))) FROM $3"
}

IDLE_MIB=$(peak_mib)
echo "service idle peak RSS $IDLE_MIB MiB; $ROWS rows; import by ${IMPORT_ROAD}"
reset_peak

# ---- SQLite ----
sqlite3 "$TEST_TMP/big.db" "$SQLITE_BIG
  CREATE TABLE big_tool (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT, created TEXT);"
export_tool() { $TOOL_TIME sqlite3 -csv -header "$TEST_TMP/big.db" "SELECT * FROM big" > "$TEST_TMP/tool.csv"; }
import_tool() { $TOOL_TIME sqlite3 "$TEST_TMP/big.db" ".import --csv --skip 1 $1 big_tool"; }
count() { sqlite3 "$TEST_TMP/big.db" "SELECT count(*) FROM $1"; }
checksum() { sqlite3 "$TEST_TMP/big.db" "$(checksum_sql length INTEGER "$1")"; }
bench SQLite "{\"type\":\"sqlite\",\"filePath\":\"$TEST_TMP/big.db\",\"name\":\"b\"}" main

# ---- MariaDB ----
if [ "${SKIP_MARIADB:-}" != 1 ] && start_mariadb > /dev/null; then
  m() { $TOOL_TIME mariadb --no-defaults -h127.0.0.1 -P"$ZORVA_TEST_MYSQL_PORT" -uzorva -p"$ZORVA_TEST_MYSQL_PASSWORD" "$@"; }
  mariadb --no-defaults --socket="$ZORVA_TEST_MYSQL_SOCKET" -uroot -e "CREATE DATABASE bench;
    GRANT ALL ON bench.* TO 'zorva'@'127.0.0.1';
    $MARIADB_BIG
    CREATE TABLE bench.big_tool LIKE bench.big;"
  export_tool() { m --batch bench -e "SELECT * FROM big" > "$TEST_TMP/tool.tsv"; }
  import_tool() {
    m --local-infile=1 bench -e "LOAD DATA LOCAL INFILE '$1' INTO TABLE big_tool FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY '\r\n' IGNORE 1 LINES"
  }
  count() { m -N bench -e "SELECT COUNT(*) FROM $1"; }
  checksum() { m -N bench -e "$(checksum_sql CHAR_LENGTH SIGNED "$1")"; }
  bench MariaDB "{\"type\":\"mysql\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_MYSQL_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_MYSQL_PASSWORD\",\"name\":\"m\"}" bench
  # Which road the service's import took: LOAD DATA statements, INSERTs, batches undone for INSERTs.
  m -N -e "SHOW GLOBAL STATUS WHERE Variable_name IN ('Com_load', 'Com_insert', 'Com_rollback_to_savepoint')" | tr '\n\t' ' =' && echo
fi

# ---- PostgreSQL ----
if [ "${SKIP_POSTGRES:-}" != 1 ] && start_postgres > /dev/null; then
  p() { PGPASSWORD="$ZORVA_TEST_PG_PASSWORD" $TOOL_TIME psql -X -q -h 127.0.0.1 -p "$ZORVA_TEST_PG_PORT" -U zorva -d postgres "$@"; }
  p -c "CREATE SCHEMA bench; SET search_path TO bench;
    CREATE TABLE big (id int PRIMARY KEY, name varchar(40), amount double precision, note varchar(40), created timestamp);
    CREATE TABLE big_tool (LIKE big INCLUDING INDEXES);  -- the primary key, as the import's new table has
    INSERT INTO big SELECT g, 'name ' || g, g * 0.25, CASE WHEN g % 10 = 0 THEN NULL ELSE 'it''s \\ ' || g END,
      '2024-01-01 10:00:00' FROM generate_series(1, $ROWS) g;"
  export_tool() { p -c "\\copy bench.big TO STDOUT WITH (FORMAT csv, HEADER)" > "$TEST_TMP/tool.csv"; }
  import_tool() { p -c "\\copy bench.big_tool FROM '$1' WITH (FORMAT csv, HEADER)"; }
  count() { p -At -c "SELECT count(*) FROM bench.$1"; }
  checksum() { p -At -c "$(checksum_sql length bigint "bench.$1" | sed 's/AS CHAR(19)/AS varchar(19)/')"; }
  conn="{\"type\":\"postgres\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_PG_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_PG_PASSWORD\",\"database\":\"postgres\",\"name\":\"p\"}"
  bench PostgreSQL "$conn" bench
  printf '{"connection":%s,"database":"bench","table":"big","withData":true}' "$conn" > "$TEST_TMP/body.json"
  svc=$(run_job jobs/dump-sql "$TEST_TMP/body.json" "$TEST_TMP/pg-service.sql")
  pg_dump_tool() {
    PGPASSWORD="$ZORVA_TEST_PG_PASSWORD" $TOOL_TIME pg_dump -h 127.0.0.1 -p "$ZORVA_TEST_PG_PORT" -U zorva -d postgres \
      -n bench -t bench.big -f "$TEST_TMP/pg-tool.sql"
  }
  tool=$(timed pg_dump_tool)
  report PostgreSQL "dump (pg_dump)" "$svc" "$tool" "rows in the service's dump $(grep -o -E '^\(|VALUES \(' "$TEST_TMP/pg-service.sql" | wc -l)"
fi
