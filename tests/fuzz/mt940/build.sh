#!/usr/bin/env bash
# Builds and runs the MT940 reader fuzzer (libFuzzer, clang from Debian's "clang" package).
#   tests/fuzz/mt940/build.sh [SECONDS]        default 300 seconds
# Crashes land in tests/fuzz/mt940/crashes/; keep each as a fixture in tests/fixtures/mt940/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="${TMPDIR:-/tmp}/kv-fuzz-mt940-build"
mkdir -p "$out" "$here/crashes" "$out/corpus"
cp "$root"/tests/fixtures/mt940/*.sta "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags sqlcipher) \
  "$here/mt940_fuzz.cpp" "$root/src/readers/ReadMT940.cpp" "$root/src/readers/MT940Families.cpp" \
  "$root/src/core/Db.cpp" "$root/src/core/Globals.cpp" "$root/src/core/Text.cpp" "$root/src/core/RunStop.cpp" \
  $(pkg-config --libs sqlcipher) -o "$out/mt940_fuzz"
"$out/mt940_fuzz" -max_total_time="${1:-300}" -max_len=4096 -timeout=10 \
  -artifact_prefix="$here/crashes/" "$out/corpus"
