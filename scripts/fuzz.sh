#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a fuzz build briefly on its seed corpus.
#   scripts/fuzz.sh <fuzz build folder> [seconds per target]
# Seeds live in tests/fuzz/corpus/<name>/; new finds go to a scratch folder, not the repository.
set -euo pipefail
dir=${1:?usage: fuzz.sh <fuzz build folder> [seconds]}
secs=${2:-20}
src=$(cd "$(dirname "$0")/.." && pwd)
status=0
shopt -s nullglob
targets=("$dir"/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built in $dir/bin" >&2
  exit 1
fi
for t in "${targets[@]}"; do
  name=$(basename "$t"); name=${name#fuzz_}
  seeds="$src/tests/fuzz/corpus/$name"
  work=$(mktemp -d)
  mkdir -p "$work.found"
  echo "fuzz: $name for ${secs}s"
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  if ! "$t" -artifact_prefix="$work.found/" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 40 "$work.log"; status=1
    # Keep what the fuzzer found, outside the repository, so it can be replayed.
    keep=$(mktemp -d "${TMPDIR:-/tmp}/quorvix-fuzz-$name.XXXXXX")
    cp "$work.found"/* "$keep"/ 2>/dev/null || true
    echo "fuzz: findings of $name kept in $keep"
  else
    grep -E 'stat::number_of_executed_units' "$work.log" || true
  fi
  rm -rf "$work" "$work.log" "$work.found"
done
exit $status
