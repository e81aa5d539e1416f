#!/usr/bin/env bash
# Builds everything (virtual board and host programs, ARM images) and runs every test:
# the host build, the same tests again under AddressSanitizer + UndefinedBehaviorSanitizer
# (host engine), and a short smoke run of each fuzz harness (clang, libFuzzer).
# Arguments go to each ctest run (e.g. -j6).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset arm >/dev/null
cmake --build --preset arm
cmake --preset host >/dev/null
cmake --build --preset host
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset host "$@"
ctest --preset host-asan "$@"
ctest --preset fuzz "$@"
