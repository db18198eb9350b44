#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command inside a fresh, isolated network namespace: the network lab.
#
#   scripts/lab.sh [--veth A=ADDR/PFX,B=ADDR/PFX]... [--] command [args...]
#
# Inside, only `lo` (up) and the veth pairs asked for exist; both ends of every pair stay
# in the namespace, so the "adapters" it adds reach nothing but each other. Nothing sent
# inside can reach a real network. As root the namespace is made with `unshare -n`,
# otherwise with `unshare -rn` (a user namespace maps the caller to root inside).
#
# Lab interface names must start with "qv": the tests' lab check refuses to run when any
# other interface than lo or qv* is visible.
set -euo pipefail

usage() {
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

if [ "${1:-}" = "--inner" ]; then
  shift
  ip link set lo up
  while [ $# -gt 0 ]; do
    case "$1" in
      --veth)
        spec=$2; shift 2
        a=${spec%%,*}; b=${spec#*,}
        an=${a%%=*}; aa=${a#*=}; bn=${b%%=*}; ba=${b#*=}
        case "$an$bn" in qv*qv*) ;; *) echo "lab: veth names must start with qv: $spec" >&2; exit 2;; esac
        ip link add "$an" type veth peer name "$bn"
        ip addr add "$aa" dev "$an"
        ip addr add "$ba" dev "$bn"
        ip link set "$an" up
        ip link set "$bn" up
        ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || { echo "lab: no command given" >&2; exit 2; }
  export QUORVIX_LAB=1
  exec "$@"
fi

case "${1:-}" in -h|--help|"") usage ;; esac
command -v unshare >/dev/null || { echo "lab: unshare (util-linux) is missing; run scripts/install-deps.sh" >&2; exit 2; }
command -v ip >/dev/null || { echo "lab: ip (iproute2) is missing; run scripts/install-deps.sh" >&2; exit 2; }

self=$(readlink -f "$0")
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n -- "$self" --inner "$@"
else
  exec unshare -rn -- "$self" --inner "$@"
fi
