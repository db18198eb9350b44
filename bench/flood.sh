#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Flood run of the discovery service, inside the network lab: a fleet of N real (simulated)
# servers, beaconry and a console that scans again and again while a hostile peer broadcasts
# forged announcements (distinct host ids) at RATE datagrams a second. Reports, per scan: its
# time from the request to "finished", how many of the N real servers the console still lists
# after it, and how many forged ones.
#
#   bench/flood.sh [--build DIR] [--count N] [--rate RATE] [--seconds S] [--distinct D]
#                  (defaults: 100 servers, 20000/s for 12 s, 4000 distinct forged ids)
#
# Everything runs on the lab's loopback (QUORVIX_INTERFACES=lo); nothing leaves the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inner" ]; then
  exec "$root/scripts/lab.sh" -- "$0" --inner "$@"
fi
shift

build=$root/build/release
count=100
rate=20000
seconds=12
distinct=4000
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --count) count=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --distinct) distinct=$2; shift 2 ;;
    *) echo "flood: unknown argument $1" >&2; exit 2 ;;
  esac
done
bin=$build/bin
for p in beaconry testconsole forger nas-sim; do
  [ -x "$bin/$p" ] || { echo "flood: $bin/$p is missing; build the release tree first" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  if [ -n "${FLOOD_KEEP:-}" ]; then cp -r "$work" "$FLOOD_KEEP"; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QUORVIX_INTERFACES=lo QUORVIX_RUNTIME_DIR=$work/rt

"$bin/nas-sim" --count "$count" >"$work/fleet.out" 2>"$work/fleet.err" &
pids+=($!)
for _ in $(seq 600); do grep -q '^ready' "$work/fleet.out" 2>/dev/null && break; sleep 0.1; done
"$bin/beaconry" >"$work/beaconry.out" 2>&1 &
pids+=($!)

# One scan before the flood, then scans back to back while it lasts and one after it.
scans=$(awk -v s="$seconds" 'BEGIN { print int(s / 2.5) + 2 }')
cmds=(sleep 500)
for _ in $(seq "$scans"); do cmds+=(scan wait-scan 60 summary sleep 500); done
cmds+=(goodbye)
"$bin/testconsole" "${cmds[@]}" >"$work/console.out" &
console=$!
sleep 2.5
"$bin/forger" --rate "$rate" --seconds "$seconds" --distinct "$distinct" >"$work/forger.out" &
forger=$!
wait "$forger" || echo "flood: the forger ended with $?" >&2
wait "$console" || echo "flood: the console ended with $?" >&2

cat "$work/forger.out"
printf '%-5s %10s %10s %8s\n' scan scan_ms real_kept forged
# Present servers are tracked from the records: Added (2 1) and Removed (2 2).
awk -v n="$count" '
  $1 == "event" && $3 == 2 && $4 == 1 { present[$5] = 1 }
  $1 == "event" && $3 == 2 && $4 == 2 { delete present[$5] }
  $1 == "summary" {
    match($0, /"ms_to_scan_finished": [-0-9.]+/)
    ms = substr($0, RSTART + 23, RLENGTH - 23)
    real = 0; forged = 0
    for (h in present) { if (h ~ /^0E:/) forged++; else real++ }
    printf "%-5d %10.0f %7d/%-3d %8d\n", ++k, ms, real, n, forged
  }' "$work/console.out"
