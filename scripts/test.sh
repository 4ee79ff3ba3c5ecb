#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
# Ends with the line "N passed, N failed" summed over all suites; exits non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# One virtual display and one private session bus for the whole run: nothing touches the user's desktop.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- bash scripts/lib/run-suites.sh "$@"
