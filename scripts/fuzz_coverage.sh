#!/usr/bin/env bash
# How far each fuzz target's committed corpus reaches: builds the fuzz targets once more with
# clang's source-based coverage (in build-fuzzcov/), runs each over tests/fuzz/corpus/<target>
# without fuzzing, and prints per source file the functions its corpus entered.
#
#     bash scripts/fuzz_coverage.sh                      # every target
#     bash scripts/fuzz_coverage.sh stanza_dispatch_fuzz # some of them
#
# FUZZ_COVERAGE_FILES (an extended regex, default: the core, the bridges, the store, the
# support folder, the readers of the address book and the guide, and the platform's readers)
# picks the files shown. The merged profiles stay in
# build-fuzzcov/profiles/ for llvm-cov-14 show.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
tree=build-fuzzcov
files=${FUZZ_COVERAGE_FILES:-'^(core|Classes/(Bridges|Store|Support|Friends/(ReadAddressBook|GetContactsAvatar)|Settings/(SplashViewController|SplashScorllView|PageInfo))|platform/(foundation|addressbook|audio/WavFile|security|coredata/(StoreFileCheck|PersistentStoreCoordinator)))'}
flags="-O1 -gline-tables-only -DNDEBUG -fprofile-instr-generate -fcoverage-mapping"

if [ ! -f "$tree/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DMIREVAL_BENCH=OFF > /dev/null
fi
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find tests/fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' |
    sed 's/[.]cpp$//' | sort)
fi
cmake --build "$tree" -j"$(nproc)" --target "${targets[@]}" > "$tree/build.log" ||
  { cat "$tree/build.log" >&2; exit 1; }

mkdir -p "$tree/profiles"
for target in "${targets[@]}"; do
  raw="$tree/profiles/$target.profraw"
  rm -f "$raw"
  work=$(mktemp -d)
  # -runs=0 runs every input of the corpus once and stops.
  (cd "$work" && LLVM_PROFILE_FILE="$here/$raw" MIREVAL_HOME="$work" \
    "$here/$tree/tests/$target" -runs=0 "$here/tests/fuzz/corpus/$target" > "$work/log" 2>&1) ||
    { cat "$work/log" >&2; rm -rf "$work"; exit 1; }
  rm -rf "$work"
  llvm-profdata-14 merge -sparse "$raw" -o "$tree/profiles/$target.profdata"
  echo "== $target: functions entered by its corpus, per file"
  llvm-cov-14 report "$tree/tests/$target" -instr-profile="$tree/profiles/$target.profdata" |
    awk -v files="$files" -v root="$here/" '
      { name = $1; if (index(name, root) == 1) name = substr(name, length(root) + 1) }
      name ~ files && $5 ~ /^[0-9]+$/ {
        printf "  %-52s %5d of %5d\n", name, $5 - $6, $5
      }'
done
