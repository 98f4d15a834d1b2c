#!/usr/bin/env bash
# Configures and builds into build/ (clang, Ninja): the targets named as arguments, else
# everything (the program, the tests, the fuzz targets and the benchmarks).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh
export CC=clang-14 CXX=clang++-14
# Line tables are all that the tests' reports (sanitizers, valgrind, crashes) read, and full
# debugging information makes the compiles some 15% slower. For a debugger's view of variables,
# configure build/ yourself with -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG".
flags="-O2 -gline-tables-only -DNDEBUG"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi
