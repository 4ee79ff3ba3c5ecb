#!/usr/bin/env bash
# Installs what is missing, builds the program (the host, the service and the front end; not the tests)
# and starts ZorvaSQL Studio with a sample SQLite database ready to open.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --program-only
export ZORVA_SAMPLE_DATA=1
exec ./build/bin/zorvasql-studio "$@"
