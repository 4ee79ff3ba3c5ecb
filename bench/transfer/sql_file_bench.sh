#!/usr/bin/env bash
# Execute SQL File on a large script (200 MB unless SIZE_MB says otherwise) through zorvasql-backend against
# the engine's own client on the same file, on SQLite, MariaDB and PostgreSQL (the servers when they can be
# started):
#   path    — POST /api/jobs/execute-sql with filePath (as the host sends the file it picked)
#   upload  — POST /api/uploads (the file as a plain body) + POST /api/jobs/execute-sql with its id (as the
#             browser sends it; the upload's time is counted)
#   text    — (only when ROADS names it) the script's text in the call's sqlContent, as earlier builds took
#             it: the reference for memory
#   tool    — sqlite3 db < file, mariadb db < file, psql -f file
# The script is written in each engine's own form, as a dump is: a table, a routine whose body holds ';'
# (DELIMITER // on MariaDB, a $$ body on PostgreSQL, a trigger's BEGIN … END on SQLite) and INSERTs of 100
# rows each whose text holds ';', quotes and multi-byte characters. Statements run one by one with the
# engine's autocommit, in the service (setAutocommitZero off) as in the tool. Every run checks the rows
# arrived (counts read with the engine's client). Prints times, the ratio service / tool, the service's peak
# resident memory during the run and above its idle peak, and the tool's own peak. The goal: peak ≤ 64 MiB
# above idle. Run by hand:
#   bash bench/transfer/sql_file_bench.sh        (SIZE_MB=20 for a quick run; ROADS="path" for one road, ROADS="path text" to
#   measure the text in the call beside it;
#   ZORVA_BENCH_BACKEND=path/to/zorvasql-backend for an earlier build)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/transfer/bench-service.sh
chmod o+x "$TEST_TMP"
SIZE_MB=${SIZE_MB:-200}
ROADS=${ROADS:-path upload}

# make_script ENGINE FILE: prints the number of rows it holds.
make_script() {
  python3 - "$1" "$2" "$SIZE_MB" <<'PY'
import sys
engine, path, size_mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
head = {
    "sqlite": "CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, note TEXT);\n"
              "CREATE TABLE seen (n INTEGER);\n"
              "CREATE TRIGGER big_first AFTER INSERT ON big WHEN new.id = 1 BEGIN\n"
              "  INSERT INTO seen VALUES (new.id);\nEND;\n",
    "mariadb": "CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(40), note VARCHAR(60));\n"
               "DELIMITER //\nCREATE PROCEDURE count_big() BEGIN\n  SELECT COUNT(*) FROM big;\nEND//\nDELIMITER ;\n",
    "postgres": "CREATE TABLE big (id int PRIMARY KEY, name varchar(40), note varchar(60));\n"
                "CREATE FUNCTION count_big() RETURNS bigint AS $$\nBEGIN\n  RETURN (SELECT COUNT(*) FROM big);\nEND;\n"
                "$$ LANGUAGE plpgsql;\n",
}[engine]
limit = size_mb * 1024 * 1024
rows = 0
with open(path, "w", encoding="utf-8") as out:
    out.write("-- a generated script; " + engine + "\n" + head)
    written = len(head)
    while written < limit:
        values = []
        for _ in range(100):
            rows += 1
            values.append(f"({rows}, 'name {rows}', 'it''s; é😀 /* {rows} */')")
        line = "INSERT INTO big VALUES " + ", ".join(values) + ";\n"
        out.write(line)
        written += len(line.encode())
print(rows)
PY
}

STEP_WIDTH=7

# run_roads ENGINE SCRIPT ROWS: the tool once, then the service by each road, each into a fresh database
# that the caller's shell functions name: prepare ROAD makes it, conn ROAD and database ROAD name it to the
# service, count ROAD reads its rows, tool_run FILE runs the engine's client into the database "tool".
run_roads() {
  local engine=$1 script=$2 rows=$3 tool svc got upload file
  prepare tool
  tool=$(timed tool_run "$script")
  got=$(count tool)
  [ "$got" = "$rows" ] || { echo "$engine: the tool left $got rows of $rows" >&2; exit 1; }
  for road in $ROADS; do
    prepare "$road"
    upload=""
    file="\"filePath\":\"$script\""
    if [ "$road" = upload ]; then upload=$script; file='"uploadId":"UPLOAD_ID"'; fi
    printf '{"connection":%s,"database":"%s",%s,"options":{"continueOnError":false,"setAutocommitZero":false}}' \
      "$(conn "$road")" "$(database "$road")" "$file" > "$TEST_TMP/body.json"
    if [ "$road" = text ]; then  # the reference: the script's text inside the JSON call (sqlContent)
      python3 -c 'import json, sys
body = json.load(open(sys.argv[1])); del body["filePath"]
body["sqlContent"] = open(sys.argv[2], encoding="utf-8").read()
json.dump(body, open(sys.argv[1], "w"))' "$TEST_TMP/body.json" "$script"
    fi
    svc=$(run_job jobs/execute-sql "$TEST_TMP/body.json" "" "$upload")
    got=$(count "$road")
    [ "$got" = "$rows" ] || { echo "$engine $road: the service left $got rows of $rows" >&2; exit 1; }
    report "$engine" "$road" "$svc" "$tool" \
      "rows service $got, tool $rows; statements $(jq -r .job.processed "$TEST_TMP/status.json"), errors $(jq -r .job.errorsCount "$TEST_TMP/status.json")"
  done
  rm -f "$script"
}

IDLE_MIB=$(peak_mib)
echo "service idle peak RSS $IDLE_MIB MiB; scripts of $SIZE_MB MB; roads: $ROADS; load $(cut -d' ' -f1-3 /proc/loadavg)"
reset_peak

# ---- SQLite ----
rows=$(make_script sqlite "$TEST_TMP/sqlite.sql")
prepare() { rm -f "$TEST_TMP/$1.db"; sqlite3 "$TEST_TMP/$1.db" "PRAGMA journal_mode=WAL;" > /dev/null; }
conn() { echo "{\"type\":\"sqlite\",\"filePath\":\"$TEST_TMP/$1.db\",\"name\":\"s\"}"; }
database() { echo main; }
tool_run() { $TOOL_TIME sqlite3 "$TEST_TMP/tool.db" < "$1"; }
count() { sqlite3 "$TEST_TMP/$1.db" "SELECT count(*) FROM big"; }
run_roads SQLite "$TEST_TMP/sqlite.sql" "$rows"
rm -f "$TEST_TMP"/*.db*

# ---- MariaDB ----
if [ "${SKIP_MARIADB:-}" != 1 ] && start_mariadb > /dev/null; then
  m() { $TOOL_TIME mariadb --no-defaults --default-character-set=utf8mb4 -h127.0.0.1 -P"$ZORVA_TEST_MYSQL_PORT" -uzorva -p"$ZORVA_TEST_MYSQL_PASSWORD" "$@"; }
  rows=$(make_script mariadb "$TEST_TMP/mariadb.sql")
  prepare() {
    mariadb --no-defaults --socket="$ZORVA_TEST_MYSQL_SOCKET" -uroot -e "DROP DATABASE IF EXISTS bench_$1;
      CREATE DATABASE bench_$1 CHARACTER SET utf8mb4; GRANT ALL ON bench_$1.* TO 'zorva'@'127.0.0.1';"
  }
  conn() { echo "{\"type\":\"mysql\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_MYSQL_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_MYSQL_PASSWORD\",\"name\":\"m\"}"; }
  database() { echo "bench_$1"; }
  tool_run() { m bench_tool < "$1"; }
  count() { TOOL_TIME='' m -N "bench_$1" -e "SELECT COUNT(*) FROM big"; }
  run_roads MariaDB "$TEST_TMP/mariadb.sql" "$rows"
fi

# ---- PostgreSQL ----
if [ "${SKIP_POSTGRES:-}" != 1 ] && start_postgres > /dev/null; then
  p() { PGPASSWORD="$ZORVA_TEST_PG_PASSWORD" $TOOL_TIME psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$ZORVA_TEST_PG_PORT" -U zorva -d postgres "$@"; }
  rows=$(make_script postgres "$TEST_TMP/postgres.sql")
  prepare() { TOOL_TIME='' p -c "DROP SCHEMA IF EXISTS bench_$1 CASCADE; CREATE SCHEMA bench_$1;"; }
  conn() { echo "{\"type\":\"postgres\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_PG_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_PG_PASSWORD\",\"database\":\"postgres\",\"name\":\"p\"}"; }
  database() { echo "bench_$1"; }
  tool_run() { PGOPTIONS="-c search_path=bench_tool" p -f "$1"; }
  count() { TOOL_TIME='' p -At -c "SELECT count(*) FROM bench_$1.big"; }
  run_roads PostgreSQL "$TEST_TMP/postgres.sql" "$rows"
fi
