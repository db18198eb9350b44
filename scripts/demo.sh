#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The system at work in one command: a fleet of simulated NAS servers, the discovery service and
# a console, every program on the loopback interface only.
#
#   scripts/demo.sh                              the desktop console (vantorix) when a display is
#                                                there, else vantorix-cli scan
#   scripts/demo.sh [vantorix-cli arguments]     the command-line console, e.g. scan, info Office-NAS
#   scripts/demo.sh --installed [...]            the same with the installed programs (packages
#                                                quorvix and quorvix-tools): the console starts
#                                                the installed service itself
#
# Builds what it needs into build/release when it is missing. Needs no privileges and sends
# nothing beyond this computer: every program is limited to the interface lo
# (QUORVIX_INTERFACES=lo). The service gets a runtime directory of its own, so it never meets a
# service that runs for real, and the consoles keep their settings (window position, the portals'
# pinned keys) apart from the real console's, in a folder of the demo's own beside the simulated
# portals' keys. Everything it starts is stopped at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVIX_BUILD_DIR:-$root/build/release}
bin=$build/bin
installed=0
if [ "${1:-}" = "--installed" ]; then
  shift
  installed=1
  bin=$(dirname "$(command -v vantorix-cli || echo /usr/bin/vantorix-cli)")
fi

# The desktop console without arguments when there is a display to show it on.
gui=0
if [ $# -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then gui=1; fi
programs=(nas-sim beaconry vantorix-cli)
[ $gui -eq 0 ] || programs=(nas-sim beaconry vantorix)

say() { printf 'demo: %s\n' "$*" >&2; }

# The installed service lives in the libexec folder beside bin; the consoles find it there.
service=$bin/beaconry
[ $installed -eq 0 ] || service=$(dirname "$bin")/libexec/quorvix/beaconry

missing=()
for p in "${programs[@]}"; do
  if [ "$p" = beaconry ]; then [ -x "$service" ] || missing+=("$p"); else [ -x "$bin/$p" ] || missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ] && [ $installed -eq 1 ]; then
  say "not installed: ${missing[*]} (packages quorvix and quorvix-tools)"
  exit 1
elif [ ${#missing[@]} -gt 0 ]; then
  say "building ${missing[*]} in $build (once; a few minutes)"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    "$root/scripts/install-deps.sh" >&2 || { say "the packages above are needed first"; exit 1; }
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_WERROR=ON \
      -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  fi
  cmake --build "$build" -j "${QUORVIX_JOBS:-2}" --target "${programs[@]}" >/dev/null
fi

export QUORVIX_INTERFACES=lo
if [ $installed -eq 0 ]; then
  export QUORVIX_BEACONRY=$service
else
  unset QUORVIX_BEACONRY  # the consoles' own choice: the installed service
fi
QUORVIX_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvix-demo-XXXXXX")
export QUORVIX_RUNTIME_DIR
logs=$QUORVIX_RUNTIME_DIR/logs
mkdir -m 700 "$logs"
# The demo's own settings and the simulated portals' keys, kept between runs.
demo_home=${XDG_CACHE_HOME:-$HOME/.cache}/quorvix-demo
mkdir -p "$demo_home/keys"
chmod 700 "$demo_home" "$demo_home/keys"
export QUORVIX_SETTINGS=$demo_home/Vantorix.conf

# The services of this demo, whoever started them (a console starts its own, detached): the
# beaconry processes whose runtime directory is the demo's.
# shellcheck disable=SC2317  # called from stop, which runs on EXIT
demo_services() {
  local d exe
  exe=$(readlink -f "$service")
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/exe" 2>/dev/null)" = "$exe" ] || continue
    grep -qxF "QUORVIX_RUNTIME_DIR=$QUORVIX_RUNTIME_DIR" < <({ tr '\0' '\n' <"$d/environ"; } 2>/dev/null) &&
      echo "${d#/proc/}"
  done
}

sim_pid=
service_pid=
# shellcheck disable=SC2317  # runs on EXIT
stop() {
  local rc=$?
  # The servers withdraw on SIGTERM; the service ends on it.
  if [ -n "$service_pid" ]; then kill -TERM "$service_pid" 2>/dev/null || true; fi
  # Every service of the demo's runtime directory, not only the one started here: a console
  # launches one itself when it finds none yet, and that one may win the instance lock.
  local pid
  for pid in $(demo_services); do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 1 50); do [ -z "$(demo_services)" ] && break; sleep 0.1; done
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$service_pid" ]; then wait "$service_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$QUORVIX_RUNTIME_DIR"
  exit "$rc"
}
trap stop EXIT
trap 'exit 130' INT TERM

say "starting the simulated servers (nas-sim, default fleet) on lo"
# Wake-on-LAN on an unprivileged port (80 needs privileges), for the servers and the service alike.
export QUORVIX_WOL_PORT=${QUORVIX_WOL_PORT:-9009}
"$bin/nas-sim" --interfaces lo --wol-port "$QUORVIX_WOL_PORT" --key-dir "$demo_home/keys" >"$logs/nas-sim.out" 2>"$logs/nas-sim.err" </dev/null &
sim_pid=$!
for _ in $(seq 1 300); do
  grep -q '^ready' "$logs/nas-sim.out" 2>/dev/null && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    say "nas-sim did not start:"; cat "$logs/nas-sim.err" >&2; sim_pid=; exit 1
  fi
  sleep 0.1
done
grep -q '^ready' "$logs/nas-sim.out" || { say "nas-sim did not get ready:"; cat "$logs/nas-sim.err" >&2; exit 1; }

if [ $gui -eq 1 ]; then
  # The console starts the service itself, as it does for real, and scans by itself.
  say "starting the desktop console (vantorix); close its window to end the demo"
  set +e
  "$bin/vantorix" 2>"$logs/vantorix.err"
  rc=$?
  set -e
  [ $rc -eq 0 ] || { say "vantorix ended with exit code $rc:"; cat "$logs/vantorix.err" >&2; }
  exit $rc
fi

if [ $installed -eq 0 ]; then
  say "starting the discovery service (beaconry) on lo"
  "$service" >"$logs/beaconry.out" 2>&1 </dev/null &
  service_pid=$!
fi

[ $# -gt 0 ] || set -- scan
say "vantorix-cli $*"
set +e
"$bin/vantorix-cli" "$@"
rc=$?
set -e
exit $rc
