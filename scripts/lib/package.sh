#!/usr/bin/env bash
# The Debian package, end to end: made from the install layout (CPack), checked by lintian and AppStream's
# validator, installed with apt-get (so that its declared dependencies are checked), the installed program
# started under the test display (its first window, its service, its updater leaving updates to the package
# manager), then removed, leaving none of its files. Appends "passed failed" to the file it is given.
# It changes the machine's packages, so it runs only as root or with password-less sudo, and it never
# touches a zorvasql-studio package that was installed before it ran (it says so and counts nothing).
set -uo pipefail
cd "$(dirname "$0")/../.."
out=$1
work="${TEST_TMP:-$(mktemp -d)}/package"
mkdir -p "$work"
passed=0
failed=0
finish() { echo "$passed $failed" >> "$out"; exit 0; }
ok() { passed=$((passed + 1)); echo "[package] $1: ok"; }
bad() { failed=$((failed + 1)); echo "[package] $1: FAILED"; }

# One run at a time on this machine: the package is installed system-wide.
exec 9> /tmp/zorva-package.lock
flock 9

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then SUDO=(sudo -n); else
    echo "[package] skipped: installing a package needs root or password-less sudo"
    finish
  fi
fi
if dpkg-query -W -f='${Status}' zorvasql-studio 2>/dev/null | grep -q 'install ok installed'; then
  echo "[package] skipped: zorvasql-studio is already installed on this machine, and is left as it is"
  finish
fi

# The package, from what the build made. Making it builds the two programs it holds and nothing else (not
# the test programs of `all`).
if ninja -C build -t commands package 2>/dev/null | grep -Eq '_tests|/tests/'; then
  bad "making the package builds only the programs it holds"
else
  ok "making the package builds only the programs it holds"
fi
rm -f build/zorvasql-studio_*.deb
if ! cmake --build build --target package > "$work/cpack.log" 2>&1; then
  tail -30 "$work/cpack.log"
  bad "the package is made"
  finish
fi
deb=$(ls build/zorvasql-studio_*.deb 2>/dev/null | head -1)
depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
if [[ $depends == *libwebkit2gtk-4.1-0* && $depends == *libsecret-1-0* && $depends == *libsqlite3-0* ]]; then
  ok "the package is made and names the libraries it needs"
else
  bad "the package names the libraries it needs (Depends: $depends)"
fi

# What Debian and the software centres check: lintian finds no error and no warning in the package, and the
# metainfo it carries passes AppStream's validator.
if lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1; then
  ok "lintian finds no error or warning"
else
  grep -E '^[EW]: ' "$work/lintian.log" || tail -20 "$work/lintian.log"
  bad "lintian finds no error or warning"
fi
rm -rf "$work/contents"
dpkg-deb -x "$deb" "$work/contents"
if appstreamcli validate --no-net "$work/contents/usr/share/metainfo/com.zorva.sqlstudio.metainfo.xml" \
  > "$work/appstream.log" 2>&1; then
  ok "the metainfo passes appstreamcli validate"
else
  cat "$work/appstream.log"
  bad "the metainfo passes appstreamcli validate"
fi

installed=0
remove() {
  [ "$installed" -eq 1 ] || return 0
  installed=0
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get remove --purge -y -q -o DPkg::Lock::Timeout=300 zorvasql-studio > "$work/remove.log" 2>&1
}
trap remove EXIT
if DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "./$deb" \
  > "$work/install.log" 2>&1; then
  installed=1
  ok "apt-get installs it with its dependencies"
else
  tail -30 "$work/install.log"
  bad "apt-get installs it with its dependencies"
  finish
fi
files=$(dpkg -L zorvasql-studio)

# The menu entry starts a command on PATH and names an icon the theme has.
entry=/usr/share/applications/com.zorva.sqlstudio.desktop
exec_word=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry" 2>/dev/null)
icon=$(sed -n 's/^Icon=//p' "$entry" 2>/dev/null)
if [ -n "$exec_word" ] && [ "$(command -v "$exec_word")" = /usr/bin/zorvasql-studio ] &&
  [ -f "/usr/share/icons/hicolor/128x128/apps/$icon.png" ] && [ -f /usr/share/metainfo/com.zorva.sqlstudio.metainfo.xml ]; then
  ok "the menu entry names the installed command and icon"
else
  bad "the menu entry names the installed command and icon (Exec=$exec_word, Icon=$icon)"
fi

# The installed program (the gtest suite counts its own tests).
cmake --build build --target zorva_package_tests > "$work/tests-build.log" 2>&1 || tail -30 "$work/tests-build.log"
./build/bin/zorva_package_tests > "$work/tests.log" 2>&1
cat "$work/tests.log"
p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$work/tests.log" | tail -1)
f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$work/tests.log" | tail -1)
if [ -z "$p$f" ]; then bad "the installed-package tests ran to the end"; else
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
fi

# Removal leaves none of its files and none of its processes.
if remove; then
  left=""
  while read -r path; do
    if [ -L "$path" ] || [ -f "$path" ]; then left+=" $path"; fi
  done <<< "$files"
  running=$(for exe in /proc/[0-9]*/exe; do readlink "$exe" 2>/dev/null; done | grep -c '^/usr/libexec/zorvasql-studio/')
  if [ -z "$left" ] && [ "$running" -eq 0 ]; then ok "apt-get removes it cleanly"; else
    bad "apt-get removes it cleanly (left:${left:- none}; processes still running: $running)"
  fi
else
  tail -30 "$work/remove.log"
  bad "apt-get removes it cleanly"
fi
finish
