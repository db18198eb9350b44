#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks (or adds) the licence line that heads every file of the tree.
#
#   scripts/spdx.sh [--check | --fix] [FILE ...]
#
#   --check  (default) lists the files without the line and exits 1 when there are any
#   --fix    adds the line where it is missing
#
# Without FILEs it looks at every file git knows of or would add (tracked, and untracked
# but not ignored). The line is the first one, or the second after a first line that
# must stay first: a shebang, an XML declaration, a man page's title line. Its comment
# form follows the file's kind; a kind this script does not know fails the check, so
# that a new kind of file is given its form here. Exempt are only files that cannot
# carry a comment, listed below.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly id='SPDX-License-Identifier: GPL-3.0-or-later'

mode=check
case "${1:-}" in
  --check) shift ;;
  --fix) mode=fix; shift ;;
  -h|--help) sed -n '3,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  -*) echo "spdx: unknown option '$1'" >&2; exit 2 ;;
esac

# Prints the licence line in the comment form of the file, or nothing for an exempt file;
# fails for a kind of file it does not know.
header_for() {
  local f=$1
  case "$f" in
    LICENSE) return 0 ;;              # the licence text itself
    *.json) return 0 ;;               # JSON has no comments
    tests/fuzz/corpus/*) return 0 ;;  # fuzz inputs: a header would change what is fuzzed
    *.png) return 0 ;;
    # Debian's change log and copyright formats have no comment lines; the copyright file
    # names the licence in its own License field.
    data/changelog|data/copyright) return 0 ;;
    *.cpp|*.h|*.c|*.cc) echo "// $id" ;;
    *.sh|*.py|*.cmake|*/CMakeLists.txt|CMakeLists.txt|*.txt|*.in|*.desktop|*.bash|*.yml|*.yaml|.gitignore|.clang-format|*/.gitignore)
      case "$f" in *.xml.in|*.svg.in) echo "<!-- $id -->" ;; *) echo "# $id" ;; esac ;;
    *.svg|*.xml|*.md) echo "<!-- $id -->" ;;
    *.scd) echo "; $id" ;;
    */completion/*) echo "# $id" ;;  # bash completions are sourced, so they have no shebang
    *)
      # A script without an extension (.ci/run, completions) says what it is in its shebang.
      if head -n 1 "$f" | grep -q '^#!'; then echo "# $id"; else return 1; fi ;;
  esac
}

# True when the first line must stay first (the licence line then goes second).
keeps_first_line() {
  local f=$1 first
  first=$(head -n 1 "$f")
  case "$f" in *.scd) return 0 ;; esac  # scdoc wants the title line first
  [[ $first == '#!'* || $first == '<?xml'* ]]
}

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | sort -u)
fi

missing=()
unknown=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted in the work tree but still in the index
  if ! header=$(header_for "$f"); then
    unknown+=("$f")
    continue
  fi
  [ -n "$header" ] || continue
  if keeps_first_line "$f"; then line=2; else line=1; fi
  [ "$(sed -n "${line}p" "$f")" = "$header" ] && continue
  if [ "$mode" = fix ]; then
    if grep -qF "$id" "$f"; then
      echo "spdx: $f has the licence line in the wrong place; move it to line $line" >&2
      missing+=("$f")
      continue
    fi
    if [ "$line" -eq 1 ]; then
      { printf '%s\n' "$header"; cat "$f"; } >"$f.spdx"
    else
      { head -n 1 "$f"; printf '%s\n' "$header"; tail -n +2 "$f"; } >"$f.spdx"
    fi
    chmod --reference="$f" "$f.spdx"
    mv "$f.spdx" "$f"
    echo "spdx: added to $f"
  else
    missing+=("$f")
  fi
done

status=0
if [ ${#unknown[@]} -gt 0 ]; then
  printf 'spdx: no comment form known for %s; add its kind to scripts/spdx.sh\n' "${unknown[@]}" >&2
  status=1
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$mode" = check ]; then
    for f in "${missing[@]}"; do echo "spdx: $f lacks \"$id\" (scripts/spdx.sh --fix adds it)" >&2; done
  fi
  status=1
fi
[ "$status" -ne 0 ] || [ "$mode" = fix ] || echo "spdx: every file carries the licence line"
exit "$status"
