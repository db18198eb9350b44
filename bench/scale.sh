#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end scale run of the discovery service, inside the network lab:
#   a fleet of N simulated servers (nas-sim --count N), beaconry, a test console that
#   scans once, then a second console that connects afterwards and scans too (it gets the
#   table re-sent first); and beside them a bare receiver that only receives, unscrambles and
#   parses the same datagrams and makes one plain HTTP GET to each announced portal (the
#   floor of the service's work). Reports, per N: servers that reached each console as Added,
#   the time from each scan task to its last Added and to its scan finished, the service's
#   CPU time after the first scan and its peak memory after both; and the bare receiver's
#   figures for the same burst.
#
#   bench/scale.sh [--build DIR] [--fleet nas-sim|fakefleet] [N ...]     (default: 100 1000)
#
# Everything runs on the lab's loopback (QUORVIX_INTERFACES=lo); nothing leaves the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inner" ]; then
  exec "$root/scripts/lab.sh" -- "$0" --inner "$@"
fi
shift

build=$root/build/release
fleet=nas-sim
counts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --fleet) fleet=$2; shift 2 ;;
    *) counts+=("$1"); shift ;;
  esac
done
[ ${#counts[@]} -gt 0 ] || counts=(100 1000)
bin=$build/bin
for p in beaconry testconsole barereceiver "$fleet"; do
  [ -x "$bin/$p" ] || { echo "scale: $bin/$p is missing; build the release tree first" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QUORVIX_INTERFACES=lo

# Waits until the program `pid` wrote a line starting with `word` to `file` (it is ready), for
# at most 120 s. A large fleet needs seconds to open its portals, and it answers no request
# before it is ready.
wait_ready() {
  local file=$1 pid=$2 word=$3 name=$4
  for _ in $(seq 1200); do
    grep -q "^$word" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { echo "scale: $name ended before it was ready:" >&2; cat "$file" "${file%.out}.err" >&2 2>/dev/null; return 1; }
    sleep 0.1
  done
  echo "scale: $name was not ready within 120 s" >&2
  return 1
}

# One value of a flat JSON line.
field() { sed -E "s/.*\"$2\": ([-0-9.]+).*/\1/" <<<"$1"; }

printf '%-6s | %-27s | %-27s | %-14s | %-40s\n' "" "first console's scan" "later console's scan" "beaconry" "bare receiver"
printf '%-6s | %6s %9s %9s | %6s %9s %9s | %6s %7s | %6s %6s %9s %6s %7s\n' N added last_ms done_ms added last_ms done_ms cpu_s peak_MB dgrams hosts last_ms cpu_s peak_MB
for n in "${counts[@]}"; do
  run=$work/$n
  mkdir -p "$run"
  export QUORVIX_RUNTIME_DIR=$run/rt

  case "$fleet" in
    nas-sim) "$bin/nas-sim" --count "$n" >"$run/fleet.out" 2>"$run/fleet.err" & ;;
    *) "$bin/$fleet" --count "$n" --seconds 300 >"$run/fleet.out" 2>"$run/fleet.err" & ;;
  esac
  fleetpid=$!
  pids+=("$fleetpid")
  wait_ready "$run/fleet.out" "$fleetpid" ready "$fleet" || exit 1
  "$bin/barereceiver" --seconds 120 --quiet-ms 4000 >"$run/bare.out" &
  barepid=$!
  pids+=("$barepid")
  wait_ready "$run/bare.out" "$barepid" listening barereceiver || exit 1
  "$bin/beaconry" >"$run/beaconry.out" 2>&1 &
  svcpid=$!
  pids+=("$svcpid")

  "$bin/testconsole" scan wait-added "$n" 90 wait-scan 90 summary goodbye >"$run/console.out" || true
  "$bin/testconsole" scan wait-added "$n" 90 wait-scan 90 summary goodbye >"$run/later.out" || true
  wait "$barepid" || true
  kill "$fleetpid" "$svcpid" 2>/dev/null || true
  wait "$fleetpid" "$svcpid" 2>/dev/null || true

  summary=$(grep '^summary' "$run/console.out" | sed 's/^summary //')
  later=$(grep '^summary' "$run/later.out" | sed 's/^summary //')
  bare=$(grep '^bare' "$run/bare.out" | sed 's/^bare //')
  if [ -z "$summary" ] || [ -z "$later" ] || [ -z "$bare" ]; then
    echo "scale: run $n gave no figures"; cat "$run/console.out" "$run/later.out" "$run/bare.out" >&2; continue
  fi
  scanat=$(field "$summary" scan_at_ms)
  barelast=$(awk -v a="$(field "$bare" last_at_ms)" -v s="$scanat" 'BEGIN { printf "%.0f", a - s }')
  printf '%-6s | %6s %9.0f %9.0f | %6s %9.0f %9.0f | %6s %7.1f | %6s %6s %9s %6s %7.1f\n' "$n" \
    "$(field "$summary" distinct_added)" "$(field "$summary" ms_to_last_added)" "$(field "$summary" ms_to_scan_finished)" \
    "$(field "$later" distinct_added)" "$(field "$later" ms_to_last_added)" "$(field "$later" ms_to_scan_finished)" \
    "$(field "$summary" service_cpu_s)" "$(awk -v k="$(field "$later" service_peak_kb)" 'BEGIN { print k / 1024 }')" \
    "$(field "$bare" datagrams)" "$(field "$bare" distinct)" "$barelast" "$(field "$bare" cpu_s)" \
    "$(awk -v k="$(field "$bare" peak_kb)" 'BEGIN { print k / 1024 }')"
done
