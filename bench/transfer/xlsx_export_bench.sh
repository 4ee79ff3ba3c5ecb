#!/usr/bin/env bash
# Export of a 1,000,000-row SQLite table to xlsx through zorvasql-backend (POST /api/jobs/export, then the
# job's download), against the CSV export of the same table by the same service in the same run (the
# reference: it streams into its temporary file). Each step's peak resident memory is measured from the
# idle service (the kernel's peak is reset before each step); the goal is a peak that does not grow with
# the table. The xlsx is checked with `unzip -t` and its sheet's rows are counted by Python's XML reader.
#   bash bench/transfer/xlsx_export_bench.sh            (ROWS=100000 for a quick run)
#   env: ZORVA_BENCH_BACKEND, another build of the service to measure (an earlier one)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/transfer/bench-service.sh

sqlite3 "$TEST_TMP/big.db" "$SQLITE_BIG"
conn="{\"type\":\"sqlite\",\"filePath\":\"$TEST_TMP/big.db\",\"name\":\"b\"}"
idle=$(rss_mib)
echo "$ROWS rows; idle service RSS $idle MiB"

# step FORMAT [COLUMNS_JSON]: exports `big`, downloads the file; prints seconds, the step's peak and the file.
step() {
  local format=$1 columns=${2:-} out="$TEST_TMP/export.$1" seconds peak
  printf '{"connection":%s,"database":"main","table":"big","format":"%s"%s}' "$conn" "$format" \
    "${columns:+,\"columns\":$columns}" > "$TEST_TMP/body.json"
  reset_peak
  seconds=$(run_job jobs/export "$TEST_TMP/body.json" "$out")
  peak=$(peak_mib)
  printf '%-24s %7.2f s  peak %4s MiB (%+4d MiB above idle)  file %4d MB  ' "$format${columns:+ $columns}" \
    "$seconds" "$peak" $((peak - idle)) $(($(stat -c %s "$out") / 1000000))
  echo "$seconds $((peak - idle))" > "$TEST_TMP/last"
}

step csv
read -r csv_s csv_peak < "$TEST_TMP/last"
echo "rows $(($(wc -l < "$TEST_TMP/export.csv") - 1))"

sheet_rows() { # the data rows of the xlsx's sheet, read as a stream
  python3 - "$TEST_TMP/export.xlsx" <<'PY'
import sys, zipfile, xml.etree.ElementTree as ET
m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}row"
with zipfile.ZipFile(sys.argv[1]) as z, z.open("xl/worksheets/sheet1.xml") as f:
    rows = 0
    for _, e in ET.iterparse(f):
        if e.tag == m:
            rows += 1
            e.clear()
print(rows - 1)
PY
}
for columns in "" '["id","name","note"]'; do
  step xlsx "$columns"
  read -r s peak < "$TEST_TMP/last"
  unzip -tq "$TEST_TMP/export.xlsx" > /dev/null || { echo "unzip -t finds the xlsx damaged" >&2; exit 1; }
  rows=$(sheet_rows)
  [ "$rows" = "$ROWS" ] || { echo "the sheet holds $rows rows, not $ROWS" >&2; exit 1; }
  echo "rows $rows"
  printf '  ratio xlsx / csv: time %.2f, peak above idle %s MiB against %s MiB\n' "$(echo "$s / $csv_s" | bc -l)" \
    "$peak" "$csv_peak"
done
