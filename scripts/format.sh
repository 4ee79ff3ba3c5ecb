#!/usr/bin/env bash
# Lays out the code with the committed settings: clang-format (.clang-format) for C++, Prettier
# (.prettierrc.json) for TypeScript, JavaScript and CSS.
# Usage: scripts/format.sh           rewrite the files in place
#        scripts/format.sh --check   change nothing; list the files that differ and exit 1 if any do
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

CLANG_FORMAT=${CLANG_FORMAT:-$(command -v clang-format || command -v clang-format-14 || true)}
[ -n "$CLANG_FORMAT" ] || { echo "format: clang-format is missing (Debian package clang-format)" >&2; exit 2; }

# Files git knows (tracked, or new and not ignored), so built and installed trees never count.
mapfile -t cpp < <(git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.hpp' 'src/*.h' 'service/*.cpp' 'service/*.hpp' 'service/*.h' 'tests/*.cpp' 'tests/*.hpp' \
  'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.hpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.hpp' 'bench/*.h' 'tools/*.cpp' \
  'tools/*.hpp' 'tools/*.h' | sort -u)
mapfile -t web < <(git ls-files --cached --others --exclude-standard -- \
  'frontend/*.ts' 'frontend/*.tsx' 'frontend/*.css' 'e2e/*.ts' 'e2e/*.js' 'e2e/*.mjs' 'bench/*.ts' 'bench/*.mjs' \
  '*.config.ts' 'eslint.config.js' | sort -u)

status=0
if [ "$check" = 1 ]; then
  differ=()
  for f in "${cpp[@]}"; do
    [ -f "$f" ] || continue
    "$CLANG_FORMAT" --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    printf 'format: not laid out by clang-format: %s\n' "${differ[@]}"
    status=1
  fi
  if [ ${#web[@]} -gt 0 ]; then
    npx --no-install prettier --check --log-level warn "${web[@]}" || status=1
  fi
  [ "$status" = 0 ] && echo "format: every file is laid out"
  exit "$status"
fi

for f in "${cpp[@]}"; do [ -f "$f" ] && "$CLANG_FORMAT" --style=file -i "$f"; done
[ ${#web[@]} -gt 0 ] && npx --no-install prettier --write --log-level warn "${web[@]}"
echo "format: ${#cpp[@]} C++ files and ${#web[@]} web files laid out"
