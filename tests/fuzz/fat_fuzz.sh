#!/usr/bin/env bash
# Builds the FAT image fuzzer with clang (libFuzzer, ASan, UBSan) and runs it
# for a while: fat_fuzz.sh SRC_DIR BUILD_DIR [SECONDS]. Exit 77 without clang.
set -euo pipefail
src=$1 out=$2 secs=${3:-20}
command -v clang++ >/dev/null || { echo "clang++ is missing: install clang to fuzz"; exit 77; }
mkdir -p "$out/fat_corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/firmware/fatkit" "$src/tests/fuzz/fat_image_fuzz.cpp" "$src/firmware/fatkit/dosfs.cpp" -o "$out/fat_image_fuzz"
# Seeds: the built-in card as is (odd first byte, nothing XORed) and an empty input.
printf '\x01\x00\x00\x00' > "$out/fat_corpus/base"
status=0
"$out/fat_image_fuzz" -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/fat_corpus" >"$out/fat_fuzz.log" 2>&1 || status=$?
grep -E "stat::number_of_executed_units|ERROR|SUMMARY" "$out/fat_fuzz.log" || true
[ "$status" -eq 0 ] || { tail -40 "$out/fat_fuzz.log"; exit 1; }
