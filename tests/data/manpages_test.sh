#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders every built man page (the arguments) as man -l does and fails on any warning of
# the formatter: a page that is cut, misformatted or empty.
set -uo pipefail
[ $# -gt 0 ] || { echo "no man pages given" >&2; exit 1; }
status=0
for page in "$@"; do
  if [ ! -s "$page" ]; then echo "FAIL $page: missing or empty" >&2; status=1; continue; fi
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$page.warnings")
  rc=$?
  if [ $rc -ne 0 ] || [ -s "$page.warnings" ]; then
    echo "FAIL $page (exit $rc):" >&2
    cat "$page.warnings" >&2
    status=1
  fi
  # Every page has the sections a reader looks for first.
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' ENVIRONMENT 'SEE ALSO'; do
    if ! grep -q "^$section\$" <<<"$out"; then
      echo "FAIL $page: no section $section" >&2
      status=1
    fi
  done
  rm -f "$page.warnings"
done
[ $status -ne 0 ] || echo "$# man pages render cleanly"
exit $status
