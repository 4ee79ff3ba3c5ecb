#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then builds the front end, the host and the service.
# Safe to run again: installed packages are skipped and the builds are incremental.
# Usage: setup.sh [--program-only]
#   --program-only: build only what the program runs (the host, the service, the front end), not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build_targets=()
if [ "${1:-}" = "--program-only" ]; then build_targets=(--target zorvasql-studio zorvasql-backend); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Node first: a node that is too old would only fail much later, in the front-end build.
source scripts/lib/node-version.sh
if command -v node >/dev/null 2>&1; then require_node_version || exit 1; fi

missing=()
for pkg in $(grep -v '^#' scripts/debian-packages.txt); do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing Debian packages: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian's nodejs, when it was just installed, is Node 18: say so before anything is built with it.
require_node_version || exit 1

# npm packages, exactly as the committed lock file says; skipped when the lock file has not changed.
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f node_modules/.zorva-lock-sum ] || [ "$(cat node_modules/.zorva-lock-sum)" != "$lock_sum" ]; then
  echo "[setup] npm ci"
  npm ci --no-audit --no-fund
  echo "$lock_sum" > node_modules/.zorva-lock-sum
fi

echo "[setup] building the front end"
npm run build --silent

echo "[setup] building the host and the service"
# A unity build compiles each target's sources eight at a time as one file: the headers and templates they share
# are compiled once, which makes a fresh build about twice as cheap. ZORVA_UNITY_BUILD=OFF compiles each
# source on its own (quicker rebuilds after a change to one file).
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_UNITY_BUILD="${ZORVA_UNITY_BUILD:-ON}" > build-configure.log 2>&1 || { cat build-configure.log; exit 1; }
cmake --build build --parallel "${ZORVA_BUILD_JOBS:-$(nproc)}" "${build_targets[@]}"
