#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian packages from the release build, and with --check tries them out.
#
#   scripts/package.sh [--check] [BUILD_DIR]     BUILD_DIR: default build/release
#
# Packages (CPack, into BUILD_DIR/packages): quorvix (vantorix, vantorix-cli, the service
# beaconry) and quorvix-tools (nas-sim, qvpacket). They install under /usr, so a build
# configured for another prefix is configured again for /usr first (the consoles look for
# the service in the configured libexec folder); only what depends on it is rebuilt.
#
# --check, as root or through sudo, then: runs lintian (any error fails), installs both
# packages with apt-get, runs vantorix-cli --help, validates the installed desktop entry and
# AppStream data, renders every installed man page, runs the demo's CLI scan with the
# installed programs inside the network lab (the console starting the installed service),
# removes the packages again and checks that no file of theirs is left. Packages that the
# install pulled in are removed too, so the machine is left as it was found. It refuses to
# run when quorvix or quorvix-tools is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
case "${1:-}" in -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build=${1:-build/release}
jobs=${QUORVIX_JOBS:-2}

say() { printf 'package: %s\n' "$*" >&2; }

# --- Build the packages -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "$build is not configured; run scripts/test.sh release first"
  exit 1
fi
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ "$prefix" != /usr ]; then
  say "configuring $build for the prefix /usr (was $prefix)"
  cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$build" -j "$jobs"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake) >"$build/cpack.log" 2>&1 ||
  { cat "$build/cpack.log" >&2; say "cpack failed"; exit 1; }
debs=()
for deb in "$build"/packages/quorvix_*.deb "$build"/packages/quorvix-tools_*.deb; do
  [ -f "$deb" ] || { say "cpack made no $deb"; exit 1; }
  debs+=("$(realpath "$deb")")
  echo "${debs[-1]}"
done
[ $check -eq 1 ] || exit 0

# --- Try them out -------------------------------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  say "--check installs the packages: run it as root or with sudo"
  exit 1
fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)

installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^[ih]i/ {print $2}' | sort; }
for p in quorvix quorvix-tools; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^[ih]i'; then
    say "$p is installed already; the check installs and removes its own: remove $p first"
    exit 1
  fi
done

tmp=$(mktemp -d)
before=$tmp/before
installed_packages >"$before"
installed=0
failures=()
fail() { say "FAILED: $*"; failures+=("$*"); }

# Removes what the check installed, whatever happened before.
cleanup() {
  if [ $installed -eq 1 ]; then
    "${apt[@]}" purge quorvix quorvix-tools >/dev/null || say "could not remove the packages"
    # Dependencies the install pulled in go as well: the machine as it was.
    mapfile -t added < <(comm -13 "$before" <(installed_packages))
    if [ ${#added[@]} -gt 0 ]; then
      say "removing what the install pulled in: ${added[*]}"
      "${apt[@]}" purge "${added[@]}" >/dev/null || say "could not remove ${added[*]}"
    fi
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

say "lintian"
# lintian leaves temporary files behind; they go with the check's own folder.
TMPDIR=$tmp lintian --fail-on error --tag-display-limit 0 "${debs[@]}" || fail "lintian found errors"

say "apt-get install ${debs[*]}"
installed=1
"${apt[@]}" --no-install-recommends install "${debs[@]}" >/dev/null || { fail "apt-get install"; exit 1; }
for p in quorvix quorvix-tools; do
  echo "--- dpkg -L $p"
  dpkg -L "$p" | grep -v '^/\.$' | while read -r f; do [ -d "$f" ] || echo "$f"; done
done
dpkg -L quorvix quorvix-tools | sort -u >"$tmp/files"

say "the installed programs"
/usr/bin/vantorix-cli --help >/dev/null || fail "vantorix-cli --help"
for program in /usr/bin/vantorix /usr/bin/vantorix-cli /usr/bin/nas-sim /usr/bin/qvpacket /usr/libexec/quorvix/beaconry; do
  [ -x "$program" ] || fail "$program is not installed"
done
desktop-file-validate /usr/share/applications/org.quorvix.Vantorix.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.quorvix.Vantorix.metainfo.xml >/dev/null ||
  fail "appstreamcli validate"
for page in vantorix.1 vantorix-cli.1 nas-sim.1 qvpacket.1 beaconry.8; do
  file=/usr/share/man/man${page##*.}/$page.gz
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man -l $file"
  [ -z "$out" ] || { echo "$out" >&2; fail "man -l $file warns"; }
done

say "the demo's CLI scan with the installed programs, in the lab"
# The demo's settings and keys go to a folder of the check's own, not the user's cache.
if XDG_CACHE_HOME=$tmp/cache QUORVIX_TRACE=$tmp/trace PATH=/usr/bin:$PATH \
    scripts/lab.sh -- scripts/demo.sh --installed --json scan >"$tmp/scan.json" 2>"$tmp/scan.err"; then
  n=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$tmp/scan.json" 2>/dev/null || echo 0)
  [ "$n" = 6 ] || { cat "$tmp/scan.json" "$tmp/scan.err" >&2; fail "the scan found $n servers, not the demo's 6"; }
  # The service that answered is the installed one, started by the console.
  grep -q ' beaconry\[[0-9]*\]: ' "$tmp/trace" || fail "no trace of the installed service"
else
  cat "$tmp/scan.err" >&2
  fail "the demo's scan"
fi

say "removing the packages"
"${apt[@]}" purge quorvix quorvix-tools >/dev/null || fail "apt-get purge"
installed=0
left=()
while read -r f; do
  [ "$f" = /. ] && continue
  # Folders that other packages share stay; the packages' own files and folders must go.
  if [ -e "$f" ] && ! { [ -d "$f" ] && dpkg -S "$f" >/dev/null 2>&1; }; then left+=("$f"); fi
done <"$tmp/files"
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
mapfile -t added < <(comm -13 "$before" <(installed_packages))
if [ ${#added[@]} -gt 0 ]; then
  say "removing what the install pulled in: ${added[*]}"
  "${apt[@]}" purge "${added[@]}" >/dev/null || fail "could not remove ${added[*]}"
fi
[ "$(installed_packages)" = "$(cat "$before")" ] || fail "the installed packages differ from before"

if [ ${#failures[@]} -gt 0 ]; then
  say "${#failures[@]} check(s) failed"
  exit 1
fi
say "all checks passed"
