#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fast checks of the sources, run first by scripts/test.sh (stage lint):
#   - shellcheck on every shell script of the tree (*.sh and files whose first line runs a shell)
#   - clang-format --dry-run -Werror on every C++ file, with the repository's .clang-format
#   - the licence line (SPDX-License-Identifier) heading every file (scripts/spdx.sh)
# Prints what is wrong and exits 1; 0 when all is clean.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

rc=0
mapfile -t shell_scripts < <(
  git ls-files -z | while IFS= read -r -d '' f; do
    [ -f "$f" ] || continue
    case "$f" in
      *.sh) echo "$f" ;;
      *) head -n 1 "$f" 2>/dev/null | grep -qE '^#!.*\b(ba)?sh\b' && echo "$f" ;;
    esac
  done)
if [ ${#shell_scripts[@]} -gt 0 ]; then
  shellcheck -x "${shell_scripts[@]}" || rc=1
fi
echo "lint: shellcheck on ${#shell_scripts[@]} scripts"

mapfile -t cxx_files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${cxx_files[@]}" || rc=1
echo "lint: clang-format on ${#cxx_files[@]} C++ files"

scripts/spdx.sh --check || rc=1

[ $rc -eq 0 ] && echo "lint: clean"
exit $rc
