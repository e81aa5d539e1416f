#!/usr/bin/env bash
# Builds everything (virtual board and host programs, ARM images) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset arm >/dev/null
cmake --build --preset arm
cmake --preset host >/dev/null
cmake --build --preset host
ctest --preset host "$@"
