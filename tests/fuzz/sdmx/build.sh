#!/usr/bin/env bash
# Builds the exchange-rate answer fuzz target with Debian's clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into the folder given as first argument (default /tmp/kv-fuzz-sdmx).
# Run it, for example (the parser's debug-log lines go to stderr; -close_fd_mask=2 hides them):
#   mkdir -p OUT/corpus && OUT/sdmx_fuzz -max_total_time=300 -close_fd_mask=2 -dict=tests/fuzz/sdmx/sdmx.dict \
#       OUT/corpus tests/fixtures/ecb
# A crash input is written to ./crash-*; keep it as a fixture under tests/fixtures/ecb/ with a test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-/tmp/kv-fuzz-sdmx}
mkdir -p "$out"
cxx=${CXX:-clang++}
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$repo/src" $(pkg-config --cflags sqlcipher libxml-2.0 libcurl))
libs=($(pkg-config --libs sqlcipher libxml-2.0 libcurl) -lpthread)
objs=()
for src in "$repo"/src/core/*.cpp "$repo/src/currency/ECBfunctions.cpp"; do
  obj="$out/$(basename "${src%.cpp}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj"; fi
  objs+=("$obj")
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer "$repo/tests/fuzz/sdmx/sdmx_fuzz.cpp" "${objs[@]}" "${libs[@]}" -o "$out/sdmx_fuzz"
echo "built in $out"
