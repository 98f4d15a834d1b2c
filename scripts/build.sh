#!/usr/bin/env bash
# Configures and builds everything into build/ (clang, Ninja).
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
cmake --build build -j"$(nproc)"
