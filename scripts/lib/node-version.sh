# The Node.js the front-end build and its tools need (the strictest of the lock file's packages: ESLint and
# jsdom want ^20.19.0 || ^22.13.0 || >=24), and the plain words when it is missing or older. Sourced by
# setup.sh; `node_version_ok VERSION` is also what the tests call.

NODE_NEEDED="20.19 or newer (on the 22 line 22.13 or newer; 24 or newer)"

# VERSION as `node --version` prints it ("v20.19.1"); true when the build can run on it.
node_version_ok() {
  local v=${1#v} major minor
  [[ $v == *.* ]] || return 1
  major=${v%%.*}
  minor=${v#*.}
  minor=${minor%%.*}
  [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] || return 1
  if [ "$major" -eq 20 ]; then [ "$minor" -ge 19 ]; return; fi
  if [ "$major" -eq 22 ]; then [ "$minor" -ge 13 ]; return; fi
  [ "$major" -ge 24 ]
}

# Stops set-up with what is needed and how to get it, when the node on PATH is too old.
require_node_version() {
  local found
  found=$(node --version 2>/dev/null || echo "none")
  node_version_ok "$found" && return 0
  cat >&2 <<MSG
[setup] The front-end build needs Node.js $NODE_NEEDED; the node on PATH is $found.
[setup] Debian 12's own nodejs package is Node 18, which is too old. Install Node 20 from the npm registry:
[setup]     sudo npm install -g node@20
[setup] It puts node 20 in /usr/local/bin, ahead of /usr/bin on PATH. Open a new shell (or run 'hash -r'),
[setup] check with 'node --version', then run this script again.
MSG
  return 1
}
