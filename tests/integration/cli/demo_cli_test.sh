#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's first command without a display: the simulated fleet, the service and
# vantorix-cli scan, every server in the table, exit code 0, nothing left running.
set -uo pipefail
: "${QUORVIX_BIN_DIR:?}" "${QUORVIX_SOURCE_DIR:?}"
[ -n "${QUORVIX_LAB:-}" ] || { echo "demo_cli_test: FAIL: not inside the network lab" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/tmp"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp" \
  QUORVIX_BUILD_DIR="$(dirname "$(realpath "$QUORVIX_BIN_DIR")")" \
  "$QUORVIX_SOURCE_DIR/scripts/demo.sh" 2>"$work/err")
rc=$?
printf '%s\n' "$out"
[ $rc -eq 0 ] || { cat "$work/err" >&2; echo "demo_cli_test: FAIL: exit code $rc" >&2; exit 1; }
for name in Archive Backup-Vault NAS-5A3C01 Office-NAS Secure-Store 経理部ファイルサーバ; do
  grep -qF -- "$name" <<<"$out" || { echo "demo_cli_test: FAIL: $name not listed" >&2; exit 1; }
done
# Nothing the demo started may outlive it (its programs carry the demo's TMPDIR).
for d in /proc/[0-9]*; do
  grep -qxF "TMPDIR=$work/tmp" < <({ tr '\0' '\n' <"$d/environ"; } 2>/dev/null) || continue
  echo "demo_cli_test: FAIL: left running: $(tr '\0' ' ' <"$d/cmdline")" >&2
  exit 1
done
[ -z "$(ls -A "$work/tmp")" ] || { echo "demo_cli_test: FAIL: runtime directory left behind" >&2; exit 1; }
echo "demo_cli_test: passed"
