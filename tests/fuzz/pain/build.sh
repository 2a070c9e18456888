#!/usr/bin/env bash
# Builds and runs the pain.001/pain.008 reader fuzzer (libFuzzer, clang from Debian's "clang"
# package, AddressSanitizer and UndefinedBehaviorSanitizer on).
#   tests/fuzz/pain/build.sh [SECONDS]        default 300 seconds
# The seed corpus is the pain fixtures, each prefixed with a byte for either reader. Crashes land in
# tests/fuzz/pain/crashes/; keep each as a fixture in tests/fixtures/pain/broken/ with a test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="${TMPDIR:-/tmp}/kv-fuzz-pain-build"
mkdir -p "$out" "$here/crashes" "$out/corpus"
for f in "$root"/tests/fixtures/pain/*.xml "$root"/tests/fixtures/pain/broken/*.xml; do
  b=$(basename "$f")
  { printf '\x00'; cat "$f"; } > "$out/corpus/001-$b"
  { printf '\x01'; cat "$f"; } > "$out/corpus/008-$b"
done
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags sqlcipher expat libcurl) \
  "$here/pain_fuzz.cpp" "$root/src/readers/SepaPain001.cpp" "$root/src/readers/SepaPain008.cpp" \
  "$root/src/readers/SepaPainWalk.cpp" "$root/src/readers/CamtRow.cpp" "$root/src/store/DataDb.cpp" \
  "$root"/src/core/*.cpp \
  $(pkg-config --libs sqlcipher expat libcurl) -lpthread -o "$out/pain_fuzz"
"$out/pain_fuzz" -max_total_time="${1:-300}" -max_len=8192 -timeout=10 -dict="$here/pain.dict" \
  -artifact_prefix="$here/crashes/" "$out/corpus"
