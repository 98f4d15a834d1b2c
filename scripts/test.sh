#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
