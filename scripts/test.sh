#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Then it runs the window tests that
# tests/only-our-fonts.txt names once more, as on a machine with no fonts but the window's own.
# Then it builds a ThreadSanitizer tree (build-tsan/) and an AddressSanitizer tree (build-asan/)
# and runs there the tests that tests/sanitize-thread.txt and tests/sanitize-address.txt name.
# It stops at the first run that fails, so the last summary CTest prints is the one that decides.
# The sanitizer trees build while the main suite runs.
# Extra arguments go to the main run's ctest and skip the sanitizer trees (a partial run).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/build.sh
if [ $# -gt 0 ]; then
  (cd build && ctest --output-on-failure -j"$(nproc)" "$@")
  exit 0
fi

# The listed patterns as one CTest regex; empty when the list has none. The patterns are joined
# as they stand: CMake's regular expressions take at most nine groups in all.
listed_regex() {
  grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$1" | paste -sd'|' -
}

# Fails on a pattern of the list that matches no test of the main tree, so that a renamed test
# cannot drop out of a second run unnoticed.
check_listed() {
  local list=$1
  local pattern
  while read -r pattern; do
    if [ "$(cd build && ctest -N -R "$pattern" | sed -n 's/^Total Tests: //p')" = 0 ]; then
      echo "$list: '$pattern' matches no test" >&2
      return 1
    fi
  done < <(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$list")
}

# The targets of the main tree's tests that match regex (the list's patterns joined).
targets_of() {
  local list=$1 regex=$2
  check_listed "$list" || return 1
  (cd build && ctest --show-only=json-v1 -R "$regex") | /usr/bin/python3 -c '
import json, os, sys
build = os.path.realpath("build")
targets = set()
for test in json.load(sys.stdin)["tests"]:
    program = os.path.realpath(test["command"][0])
    if program.startswith(build + os.sep):
        targets.add(os.path.basename(program))
print(" ".join(sorted(targets)))'
}

# The suite names of the listed patterns (each up to its first "\."), as one regex; empty when a
# pattern does not begin with a suite name, and then the tree builds every test file.
listed_suites() {
  local suites
  suites=$(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$1" |
    sed -e 's/^\^//' -e 's/\\\..*//' | sort -u)
  if grep -qvE '^[A-Za-z_][A-Za-z0-9_]*$' <<< "$suites"; then
    return 0
  fi
  paste -sd'|' <<< "$suites"
}

# How many tests of a tree match regex.
count_tests() {
  (cd "$1" && ctest -N -R "$2" | sed -n 's/^Total Tests: //p')
}

# Configures and builds one sanitizer tree with what the listed tests need. The tree builds at
# -O1 with line tables (a sanitizer's report needs no more than file and line), and of the test
# files only those of the listed suites.
build_sanitized() {
  local sanitizer=$1 tree=$2 list=tests/sanitize-$1.txt
  local regex targets flags="-O1 -gline-tables-only -DNDEBUG"
  regex=$(listed_regex "$list")
  [ -n "$regex" ] || return 0
  targets=$(targets_of "$list" "$regex")
  echo "== $sanitizer sanitizer tree $tree/: $targets"
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DMIREVAL_TEST_SUITES="$(listed_suites "$list")" \
    -DMIREVAL_SANITIZE="$sanitizer" -DMIREVAL_FUZZ=OFF -DMIREVAL_BENCH=OFF > /dev/null
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086  # one word per target
    cmake --build "$tree" -j"$(nproc)" --target $targets
  fi
}

# Runs the listed tests in a tree that build_sanitized built.
run_sanitized() {
  local sanitizer=$1 tree=$2 list=tests/sanitize-$1.txt
  local regex
  regex=$(listed_regex "$list")
  if [ -z "$regex" ]; then
    echo "== $list names no tests: no $sanitizer sanitizer tree"
    return 0
  fi
  # A listed test that the tree's choice of files left out would drop out of the run unnoticed.
  local expected found
  expected=$(count_tests build "$regex")
  found=$(count_tests "$tree" "$regex")
  if [ "$found" != "$expected" ]; then
    echo "$list: $tree/ has $found of the $expected tests that build/ has" >&2
    return 1
  fi
  (cd "$tree" && ctest --output-on-failure -j"$(nproc)" -R "$regex")
}

# The sanitizer trees compile at the lowest priority while the main suite runs, whose tests spend
# much of their time waiting on sockets and timers; their logs are shown once the suite is done.
start_sanitized_build() {
  (renice -n 19 -p "$BASHPID" > /dev/null; build_sanitized "$1" "$2") > "build/$2.log" 2>&1
}
# Job control gives each build a process group of its own, to be stopped whole.
set -m
start_sanitized_build thread build-tsan &
tsan_build=$!
start_sanitized_build address build-asan &
asan_build=$!
set +m

# Waits for a tree's build and shows its log; fails when the build failed.
finish_sanitized_build() {
  local status=0
  wait "$1" || status=$?
  cat "build/$2.log"
  return "$status"
}

suite=0
(cd build && ctest --output-on-failure -j"$(nproc)") || suite=$?
if [ "$suite" != 0 ]; then
  kill -- -"$tsan_build" -"$asan_build" 2> /dev/null || true
  exit "$suite"
fi

# The window tests that tests/only-our-fonts.txt names, once more as on a machine whose only fonts
# are the window's own: the main run had a desktop's common fonts installed beside them
# (scripts/install-deps.sh). Skipped, with a notice, where the system makes no namespace for it.
run_with_only_our_fonts() {
  local list=tests/only-our-fonts.txt
  local regex status=0
  check_listed "$list" || return 1
  regex=$(listed_regex "$list")
  bash scripts/with-only-our-fonts.sh true || status=$?
  if [ "$status" = 125 ]; then
    echo "== the window tests were not run with only the window's own fonts"
    return 0
  fi
  [ "$status" = 0 ] || return "$status"
  echo "== the window tests of $list with only the window's own fonts"
  (cd build && bash ../scripts/with-only-our-fonts.sh \
    ctest --output-on-failure -j"$(nproc)" -R "$regex")
}
if ! run_with_only_our_fonts; then
  kill -- -"$tsan_build" -"$asan_build" 2> /dev/null || true
  exit 1
fi

finish_sanitized_build "$tsan_build" build-tsan
finish_sanitized_build "$asan_build" build-asan
run_sanitized thread build-tsan
run_sanitized address build-asan
