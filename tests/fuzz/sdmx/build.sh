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
# The store's SQLCipher amalgamation, as scripts/setup unpacks it (built once, without sanitizers,
# with the options of cmake/SQLCipher.cmake).
"$repo/scripts/setup"
version=$(grep -v '^#' "$repo/cmake/SQLCipherRelease.txt" | grep -v '^[[:space:]]*$' | head -1 | awk '{print $2}')
amalgamation="$repo/build/third-party/sqlcipher-$version"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$repo/src" -isystem "$amalgamation" $(pkg-config --cflags libxml-2.0 libcurl))
libs=("$out/sqlcipher-$version.o" $(pkg-config --libs libxml-2.0 libcurl libcrypto) -lpthread -lm)
if [ ! -f "$out/sqlcipher-$version.o" ]; then
  "${CC:-clang}" -O2 -w -DNDEBUG -DSQLITE_HAS_CODEC -DSQLCIPHER_CRYPTO_OPENSSL -DSQLCIPHER_OMIT_DEFAULT_LOGGING \
    -DSQLITE_EXTRA_INIT=sqlcipher_extra_init -DSQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown -DSQLITE_THREADSAFE=1 \
    -DSQLITE_TEMP_STORE=2 -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_SOUNDEX \
    -DSQLITE_OMIT_LOAD_EXTENSION -DHAVE_USLEEP=1 -DHAVE_STDINT_H=1 \
    -c "$amalgamation/sqlite3.c" -o "$out/sqlcipher-$version.o"
fi
objs=()
for src in "$repo"/src/core/*.cpp "$repo/src/currency/ECBfunctions.cpp"; do
  obj="$out/$(basename "${src%.cpp}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj"; fi
  objs+=("$obj")
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer "$repo/tests/fuzz/sdmx/sdmx_fuzz.cpp" "${objs[@]}" "${libs[@]}" -o "$out/sdmx_fuzz"
echo "built in $out"
