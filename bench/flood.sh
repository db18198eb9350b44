#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Flood run of the discovery service, inside the network lab: a fleet of N real (simulated)
# servers, beaconry and a console that scans again and again while a hostile peer broadcasts
# forged announcements (distinct host ids) at RATE datagrams a second. The console reads at
# most PACE records a second (0: as fast as it can), as a console busy with each record does.
# Reports, per scan: its time from the request to "finished", how many of the N real servers
# the console still lists after it, how many forged ones, and whether the console is still
# connected; then whether the service still runs.
#
#   bench/flood.sh [--build DIR] [--count N] [--rate RATE] [--seconds S] [--distinct D] [--pace P]
#                  (defaults: 100 servers, 20000/s for 12 s, 4000 distinct forged ids, 2000/s)
#
# FLOOD_KEEP=DIR keeps the run's files (the service's trace among them) in DIR.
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
pace=2000
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --count) count=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --distinct) distinct=$2; shift 2 ;;
    --pace) pace=$2; shift 2 ;;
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
QUORVIX_TRACE=$work/beaconry.trace "$bin/beaconry" >"$work/beaconry.out" 2>&1 &
service=$!
pids+=("$service")

# One scan before the flood, then scans back to back while it lasts and one after it.
scans=$(awk -v s="$seconds" 'BEGIN { print int(s / 2.5) + 2 }')
cmds=(sleep 500)
for _ in $(seq "$scans"); do cmds+=(scan wait-scan 60 summary sleep 500); done
cmds+=(goodbye)
"$bin/testconsole" --pace "$pace" "${cmds[@]}" >"$work/console.out" &
console=$!
sleep 2.5
"$bin/forger" --rate "$rate" --seconds "$seconds" --distinct "$distinct" >"$work/forger.out" &
forger=$!
wait "$forger" || echo "flood: the forger ended with $?" >&2
wait "$console" || echo "flood: the console ended with $?" >&2

cat "$work/forger.out"
if [ -n "${FLOOD_DROPS:-}" ]; then
  for p in "${pids[@]}"; do
    for ino in $(ls -l /proc/"$p"/fd 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]/\1/p'); do
      awk -v ino="$ino" -v name="$(cat /proc/"$p"/comm)" '$10 == ino && $2 ~ /:22B8$/ { print name, "drops", $NF }' /proc/net/udp
    done
  done
fi
printf '%-5s %10s %10s %8s %10s\n' scan scan_ms real_kept forged connected
# Present servers are tracked from the records: Added (2 1) and Removed (2 2).
awk -v n="$count" '
  $1 == "event" && $3 == 2 && $4 == 1 { present[$5] = 1 }
  $1 == "event" && $3 == 2 && $4 == 2 { delete present[$5] }
  $1 == "summary" {
    match($0, /"ms_to_scan_finished": [-0-9.]+/)
    ms = substr($0, RSTART + 23, RLENGTH - 23)
    match($0, /"connected": [01]/)
    up = substr($0, RSTART + 13, 1) == "1" ? "yes" : "no"
    real = 0; forged = 0
    for (h in present) { if (h ~ /^0E:/) forged++; else real++ }
    printf "%-5d %10.0f %7d/%-3d %8d %10s\n", ++k, ms, real, n, forged, up
  }' "$work/console.out"
if kill -0 "$service" 2>/dev/null; then echo "beaconry: still running"; else echo "beaconry: ended"; fi
