#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the README's test command.
#
#   scripts/test.sh [stage ...]      stages: deps lint release package asan tsan fuzz (default: all, in order)
#
#   lint     fast checks of the sources: shellcheck on every shell script, clang-format on every
#            C++ file, the licence line of every file (scripts/lint.sh)
#   release  the whole tree (GUI included) with warnings as errors, for the prefix /usr; every test
#   package  the Debian packages from the release build: lintian, installed, tried out in the lab,
#            removed again (scripts/package.sh --check; needs root or sudo)
#   asan     the non-GUI code with AddressSanitizer + UBSan; unit and integration tests
#   tsan     the non-GUI code with ThreadSanitizer; unit and integration tests
#   fuzz     the libFuzzer targets (clang), each run briefly on its seed corpus
#
# Tests that send network traffic run inside the isolated network lab (scripts/lab.sh),
# so this is safe on any machine. Build folders live under build/.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
root=$PWD
jobs=${QUORVIX_JOBS:-2}
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(deps lint release package asan tsan fuzz)

passed=0
failed=0
broken=()

note() { printf '\n==== %s\n' "$*"; }

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line total nfail
  line=$(grep -E 'tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - nfail))
    failed=$((failed + nfail))
  fi
  rm -f "$log"
  return "$rc"
}

configure_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    deps)
      note "installing dependencies"
      scripts/install-deps.sh || { broken+=(deps); break; }
      ;;
    lint)
      note "lint: shell scripts and C++ formatting"
      if scripts/lint.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); broken+=(lint); fi
      ;;
    release)
      note "release build and all tests"
      # Configured for /usr, where the packages install (the consoles look for the service there).
      if configure_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_WERROR=ON \
          -DCMAKE_INSTALL_PREFIX=/usr; then
        run_ctest build/release || broken+=(release)
      else
        broken+=("release (build)")
      fi
      ;;
    package)
      note "Debian packages: build, lintian, install, try out, remove"
      if scripts/package.sh --check build/release; then passed=$((passed + 1)); else failed=$((failed + 1)); broken+=(package); fi
      ;;
    asan)
      note "address + undefined sanitizer build, non-GUI tests"
      if configure_build build/asan -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_GUI=OFF -DQUORVIX_BENCH=OFF \
          -DQUORVIX_SANITIZE=address,undefined; then
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
          run_ctest build/asan -LE nosan || broken+=(asan)
      else
        broken+=("asan (build)")
      fi
      ;;
    tsan)
      note "thread sanitizer build, non-GUI tests"
      if configure_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_GUI=OFF -DQUORVIX_BENCH=OFF \
          -DQUORVIX_SANITIZE=thread; then
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -LE nosan || broken+=(tsan)
      else
        broken+=("tsan (build)")
      fi
      ;;
    fuzz)
      note "fuzz targets"
      if CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DQUORVIX_GUI=OFF -DQUORVIX_TESTS=OFF -DQUORVIX_BENCH=OFF -DQUORVIX_FUZZ=ON &&
         cmake --build build/fuzz -j "$jobs" --target fuzz-targets; then
        if scripts/fuzz.sh build/fuzz "${QUORVIX_FUZZ_SECONDS:-20}"; then passed=$((passed + 1)); else failed=$((failed + 1)); broken+=(fuzz); fi
      else
        broken+=("fuzz (build)")
      fi
      ;;
    *)
      echo "test.sh: unknown stage '$stage'" >&2
      exit 2
      ;;
  esac
done

note "summary"
[ ${#broken[@]} -eq 0 ] || echo "failed stages: ${broken[*]}"
echo "$passed passed, $failed failed"
[ ${#broken[@]} -eq 0 ] && [ "$failed" -eq 0 ]
