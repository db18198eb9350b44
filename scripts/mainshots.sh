#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the main window with the default nas-sim fleet, for review:
#
#   scripts/mainshots.sh OUTDIR [LANGUAGE...]      (default languages: ENG JPN)
#
# Runs inside the network lab (it enters it by itself): nas-sim serves its built-in fleet on
# loopback, and `uishots --live` starts the console's kernel, which starts the discovery service
# as the console does. Writes OUTDIR/<LANGUAGE>/mainwindow.png (after the scan, one server
# selected), mainwindow-scan.png (the scan's wait), mainwindow-action.png (the Action menu),
# login.png (the login dialog) and config-server.png, config-password.png, config-datetime.png
# (the configuration sheet of the selected server), config-network-mode0.png,
# config-network-mode3.png, config-datetime-4ports.png (a server with four LAN ports), and with `uishots --register` the registration wizard against
# Office-NAS's portal (register-*.png) and the forgotten-password dialog (forgetpwd.png).
# Uses the release build (scripts/test.sh release); QUORVIX_BUILD names another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${QUORVIX_LAB:-}" != 1 ]; then
  exec "$root/scripts/lab.sh" -- "$root/scripts/mainshots.sh" "$@"
fi
out=${1:?usage: mainshots.sh OUTDIR [LANGUAGE...]}
shift
languages=("$@")
[ ${#languages[@]} -gt 0 ] || languages=(ENG JPN)
bin=${QUORVIX_BUILD:-$root/build/release}/bin
for program in nas-sim beaconry uishots; do
  [ -x "$bin/$program" ] || { echo "mainshots: $bin/$program is missing; build first (scripts/test.sh release)" >&2; exit 1; }
done

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export QUORVIX_INTERFACES=lo
mkfifo "$work/sim.out"
"$bin/nas-sim" --wol-port 9009 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
exec 3<"$work/sim.out"
while IFS= read -r -t 30 line <&3; do
  case "$line" in ready*) break ;; esac
done
mkdir -p "$out"
for language in "${languages[@]}"; do
  mkdir -p "$out/$language"
  # A runtime directory per run: each run starts its own service, as a console's first start does.
  mkdir -m 700 "$work/run-$language"
  QUORVIX_RUNTIME_DIR="$work/run-$language" QUORVIX_BEACONRY="$bin/beaconry" \
    "$bin/uishots" "$out/$language" --live --select Office-NAS --language "$language"
  "$bin/uishots" "$out/$language" --register http://127.0.0.2:8080 --language "$language"
done
echo "mainshots: written to $out"
