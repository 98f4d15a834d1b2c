#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Then it builds a ThreadSanitizer tree
# (build-tsan/) and an AddressSanitizer tree (build-asan/) and runs there the tests that
# tests/sanitize-thread.txt and tests/sanitize-address.txt name. It stops at the first tree that
# fails, so the last summary CTest prints is the one that decides.
# Extra arguments go to the main run's ctest and skip the sanitizer trees (a partial run).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")
[ $# -eq 0 ] || exit 0

# The listed patterns as one CTest regex; empty when the list has none. The patterns are joined
# as they stand: CMake's regular expressions take at most nine groups in all.
listed_regex() {
  grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$1" | paste -sd'|' -
}

# The targets of the main tree's tests that match regex. Fails on a pattern that matches no
# test, so that a renamed test cannot drop out of a sanitizer run unnoticed.
targets_of() {
  local list=$1 regex=$2
  local pattern
  while read -r pattern; do
    if [ "$(cd build && ctest -N -R "$pattern" | sed -n 's/^Total Tests: //p')" = 0 ]; then
      echo "$list: '$pattern' matches no test" >&2
      return 1
    fi
  done < <(grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$list")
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

# Builds one sanitizer tree with what the listed tests need, and runs them there. The tree builds
# at -O1 with line tables (a sanitizer's report needs no more than file and line), and of the
# test files only those of the listed suites.
run_sanitized() {
  local sanitizer=$1 tree=$2 list=tests/sanitize-$1.txt
  local regex targets flags="-O1 -gline-tables-only -DNDEBUG"
  regex=$(listed_regex "$list")
  if [ -z "$regex" ]; then
    echo "== $list names no tests: no $sanitizer sanitizer tree"
    return 0
  fi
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

run_sanitized thread build-tsan
run_sanitized address build-asan
