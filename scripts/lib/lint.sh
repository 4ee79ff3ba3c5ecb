#!/usr/bin/env bash
# The lint suite: the layout check (scripts/format.sh --check) and ESLint over the TypeScript code.
# Appends "passed failed" (checks, not files) to the file given as $1.
set -uo pipefail
cd "$(dirname "$0")/../.."
counts=${1:-/dev/null}
passed=0; failed=0
if bash scripts/format.sh --check; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if npx --no-install eslint --max-warnings=-1 frontend e2e bench; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
echo "$passed $failed" >> "$counts"
