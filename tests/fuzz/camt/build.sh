#!/usr/bin/env bash
# Builds the four reader fuzz targets with Debian's clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into the folder given as first argument (default /tmp/kv-fuzz-build).
# Run one, for example (TMPDIR on a RAM disk makes the database work much faster):
#   mkdir -p OUT/corpus-camt && TMPDIR=/dev/shm OUT/camt_fuzz -max_total_time=600 -timeout=10 \
#       -dict=tests/fuzz/camt/camt.dict OUT/corpus-camt tests/fixtures/camt tests/fixtures/camt/broken
# The other targets: coda_fuzz (tests/fixtures/coda), ofx_fuzz (tests/fixtures/ofx), json_fuzz
# (tests/fixtures/json and json/broken). A crash input is written to ./crash-*; keep it as a fixture
# under tests/fixtures/<format>/broken/ with a test that reads it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-/tmp/kv-fuzz-build}
mkdir -p "$out"
cxx=${CXX:-clang++}
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$repo/src" $(pkg-config --cflags sqlcipher expat libcurl))
libs=($(pkg-config --libs sqlcipher expat libcurl) -lpthread)
common=("$repo"/src/core/*.cpp "$repo/src/store/DataDb.cpp" "$repo/src/readers/CamtRow.cpp"
        "$repo/src/readers/CamtEventReader.cpp" "$repo/src/readers/ReadCAMT053.cpp"
        "$repo/src/readers/ReadCODA.cpp" "$repo/src/readers/ReadOFX10.cpp" "$repo/src/readers/ReadJSON.cpp")
objs=()
for src in "${common[@]}"; do
  obj="$out/$(basename "${src%.cpp}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj"; fi
  objs+=("$obj")
done
for target in camt coda ofx json; do
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$repo/tests/fuzz/$target/${target}_fuzz.cpp" "${objs[@]}" "${libs[@]}" \
    -o "$out/${target}_fuzz"
done
echo "built in $out"
