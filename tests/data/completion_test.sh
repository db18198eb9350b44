#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of vantorix-cli (the file given): what it offers after each command line.
set -uo pipefail
# shellcheck source=/dev/null
source "$1"

failures=0
# expect "OFFERED WORDS" WORD... (the last word is the one being completed)
expect() {
  local want=$1; shift
  COMP_WORDS=(vantorix-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _vantorix_cli
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$want" ]; then
    echo "FAIL vantorix-cli $*|: offered '$got', expected '$want'" >&2
    failures=$((failures + 1))
  fi
}

expect "scan info login power wol set init timezones firmware account" ''
expect "scan set" --json s
expect "-h --help --json" -
expect "--timeout" scan --t
expect "restart sleep shutdown" power Office ''
expect "sleep shutdown" power -u admin Office s
expect "--help --user --password-stdin --yes" power Office restart --
expect "" login -u ''
expect "name= password dns1= dns2= ntp= ntp-frequency= time= timezone= date-format= time-format= lagg= if." set Office ''
expect "dns1= dns2=" set Office name=x dns
expect "lists check signin show register update reset" account NAS ''
expect "raid5" init NAS --raid raid5
expect "capacity" init NAS --one-click --storage c
expect "--news --no-news" account NAS register a@b.c --n
expect "--forget-pin" firmware NAS --f
expect "" unknown-command ''

[ $failures -eq 0 ] && echo "completion: all cases pass"
exit $failures
