#!/usr/bin/env bash
# Runs the /query benchmark against SQLite, and MariaDB and PostgreSQL started on loopback for the run.
# Usage: bash bench/service/run.sh [rounds]   (ZORVA_BENCH_BASELINE=path/to/zorvasql-backend adds an
# earlier build measured in the same run)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
TEST_TMP=$(mktemp -d /tmp/zorva-bench-services.XXXXXX)
export TEST_TMP
source "$root/scripts/lib/test-services.sh"
trap 'stop_services; rm -rf "$TEST_TMP"' EXIT
start_mariadb >/dev/null
start_postgres >/dev/null
export ZORVA_TEST_PG_PASSWORD ZORVA_TEST_MYSQL_PASSWORD
cmake --build "$root/build" --target zorva_service_bench >/dev/null
stdbuf -oL "$root/build/bin/zorva_service_bench" "${1:-20}"
