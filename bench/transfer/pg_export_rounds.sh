#!/usr/bin/env bash
# PostgreSQL csv export of a 1,000,000-row table, round after round: this build of the service, an earlier
# build (the reference, ZORVA_BENCH_BASELINE) and `psql \copy … TO` into a file, in a rotating order so
# that none is always first after the others. Each round checks that both services' files are
# byte-identical and hold every row, and prints each time, its ratio to psql's in the same round, and
# this build's peak resident memory during its export above the idle service's. Goal: every round's
# ratio ≤ 1.5, the peak ≤ 64 MiB above idle. Run by hand:
#   ZORVA_BENCH_BASELINE=path/to/earlier/zorvasql-backend bash bench/transfer/pg_export_rounds.sh
#   (ROWS=… for another table size, ROUNDS=… for more rounds)
set -euo pipefail
cd "$(dirname "$0")/../.."
: "${ZORVA_BENCH_BASELINE:?name an earlier build of zorvasql-backend}"
source bench/transfer/bench-service.sh
chmod o+x "$TEST_TMP"
ROUNDS=${ROUNDS:-8}

# The earlier build, on a port of its own; run_job talks to the service that API and PORT name.
NEW_PORT=$PORT NEW_API=$API NEW_PID=$SERVICE_PID
BASE_PORT=$(free_port)
ZORVA_TOKEN_FILE="$TEST_TMP/token" ZORVA_DATA_DIR="$TEST_TMP/data-base" PORT=$BASE_PORT \
  "$ZORVA_BENCH_BASELINE" > "$TEST_TMP/service-base.log" 2>&1 &
BASE_PID=$!
trap 'kill "$BASE_PID" 2>/dev/null || true; cleanup' EXIT
BASE_API="http://127.0.0.1:$BASE_PORT/api"
wait_for 20 curl -sf "$BASE_API/connections"

start_postgres > /dev/null
p() { PGPASSWORD="$ZORVA_TEST_PG_PASSWORD" psql -X -q -h 127.0.0.1 -p "$ZORVA_TEST_PG_PORT" -U zorva -d postgres "$@"; }
p -c "CREATE SCHEMA bench; SET search_path TO bench;
  CREATE TABLE big (id int PRIMARY KEY, name varchar(40), amount double precision, note varchar(40), created timestamp);
  INSERT INTO big SELECT g, 'name ' || g, g * 0.25, CASE WHEN g % 10 = 0 THEN NULL ELSE 'it''s \\ ' || g END,
    '2024-01-01 10:00:00' FROM generate_series(1, $ROWS) g;"
p -c "VACUUM ANALYZE bench.big"
conn="{\"type\":\"postgres\",\"host\":\"127.0.0.1\",\"port\":$ZORVA_TEST_PG_PORT,\"user\":\"zorva\",\"password\":\"$ZORVA_TEST_PG_PASSWORD\",\"database\":\"postgres\",\"name\":\"p\"}"
printf '{"connection":%s,"database":"bench","table":"big","format":"csv"}' "$conn" > "$TEST_TMP/body.json"

on_new() { PORT=$NEW_PORT API=$NEW_API SERVICE_PID=$NEW_PID; }
on_base() { PORT=$BASE_PORT API=$BASE_API SERVICE_PID=$BASE_PID; }
run_new() { on_new; reset_peak; T_NEW=$(run_job jobs/export "$TEST_TMP/body.json" "$TEST_TMP/new.csv"); PEAK_NEW=$(peak_mib); }
run_base() { on_base; T_BASE=$(run_job jobs/export "$TEST_TMP/body.json" "$TEST_TMP/base.csv"); }
run_psql() { local s; s=$(now); p -c "\\copy bench.big TO '$TEST_TMP/psql.csv' WITH (FORMAT csv, HEADER)"; T_PSQL=$(echo "$(now) - $s" | bc); }

# A first export by each warms the sessions and the server's cache.
run_new; run_base; run_psql
on_new; IDLE_NEW=$(peak_mib)
echo "$ROWS rows, $ROUNDS rounds; this build idle peak $IDLE_NEW MiB; load average $(cut -d' ' -f1-3 /proc/loadavg)"
worst=0
for round in $(seq 1 "$ROUNDS"); do
  case $((round % 3)) in
    0) run_psql; run_base; run_new ;;
    1) run_new; run_psql; run_base ;;
    2) run_base; run_new; run_psql ;;
  esac
  cmp -s "$TEST_TMP/new.csv" "$TEST_TMP/base.csv" || { echo "round $round: the files of the two builds differ" >&2; exit 1; }
  rows=$(( $(wc -l < "$TEST_TMP/psql.csv") - 1 ))
  [ "$(tail -c +1 "$TEST_TMP/new.csv" | grep -c $'\r$')" = "$((ROWS + 1))" ] \
    || { echo "round $round: the file does not hold $ROWS rows" >&2; exit 1; }
  r_new=$(echo "$T_NEW / $T_PSQL" | bc -l); r_base=$(echo "$T_BASE / $T_PSQL" | bc -l)
  printf 'round %2d  psql %5.2f s (%s rows)  this build %5.2f s ratio %4.2f (peak +%s MiB)  earlier build %5.2f s ratio %4.2f  load %s\n' \
    "$round" "$T_PSQL" "$rows" "$T_NEW" "$r_new" "$((PEAK_NEW - IDLE_NEW))" "$T_BASE" "$r_base" "$(cut -d' ' -f1 /proc/loadavg)"
  worst=$(echo "if ($r_new > $worst) $r_new else $worst" | bc -l)
done
printf 'worst ratio of this build: %4.2f\n' "$worst"
