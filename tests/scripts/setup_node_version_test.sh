#!/usr/bin/env bash
# The set-up script's Node check: which versions the front-end build accepts, and that set-up stops at
# once, saying what is needed and how to get it, when the node on PATH is Debian 12's Node 18.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/node-version.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# version → accepted?
while read -r version expected; do
  if node_version_ok "$version"; then got=yes; else got=no; fi
  [ "$got" = "$expected" ] || fail "node $version: expected $expected, got $got"
done <<'CASES'
v18.20.4 no
v20.18.3 no
v20.19.0 yes
v20.20.2 yes
v21.7.3 no
v22.11.0 no
v22.12.0 no
v22.13.0 yes
v23.11.0 no
v24.0.0 yes
v24.1.0 yes
v100.0.0 yes
none no
v20 no
garbage no
CASES

# setup.sh with a Node 18 first on PATH: it stops before installing or building anything.
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho v18.20.4\n' > "$fake/node"
for tool in apt-get npm cmake; do printf '#!/bin/sh\necho "%s was run" >> "%s/ran"\n' "$tool" "$fake" > "$fake/$tool"; done
chmod +x "$fake"/*
# A copy of the scripts, so that nothing of the work tree (node_modules, build/) can be touched.
mkdir -p "$fake/repo/scripts/lib"
cp "$ROOT/scripts/setup.sh" "$ROOT/scripts/debian-packages.txt" "$fake/repo/scripts/"
cp "$ROOT/scripts/lib/node-version.sh" "$fake/repo/scripts/lib/"
out=$(PATH="$fake:$PATH" bash "$fake/repo/scripts/setup.sh" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "setup.sh went on with Node 18"
[ ! -e "$fake/ran" ] || fail "setup.sh ran tools before the Node check: $(cat "$fake/ran")"
for part in "needs Node.js 20.19 or newer" "the node on PATH is v18.20.4" "sudo npm install -g node@20"; do
  [[ $out == *"$part"* ]] || fail "setup.sh message lacks \"$part\": $out"
done

# The lock file agrees with the check: every package it installs accepts the oldest Node of each line the
# check lets through (so a fresh npm ci prints no EBADENGINE warning there).
if [ -f "$ROOT/node_modules/semver/package.json" ]; then
  refusals=$(cd "$ROOT" && node -e '
    const semver = require("semver");
    const lock = require("./package-lock.json");
    for (const [name, entry] of Object.entries(lock.packages)) {
      const wanted = entry.engines && entry.engines.node;
      if (!wanted) continue;
      for (const node of ["20.19.0", "22.13.0", "24.0.0"])
        if (!semver.satisfies(node, wanted)) console.log(`${name} ${entry.version} needs node ${wanted}, not ${node}`);
    }')
  [ -z "$refusals" ] || fail "package-lock.json holds packages the set-up check's Node cannot run: $refusals"
else
  fail "node_modules/semver is missing: run npm ci first"
fi

[ "$failed" -eq 0 ] && echo "setup node check: all cases passed"
exit "$failed"
