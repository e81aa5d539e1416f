#!/usr/bin/env bash
# Runs boardcheck (or the program and options given) on the virtual board.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
(cd "$root" && cmake --preset host >/dev/null && cmake --build --preset host >/dev/null)
exec "$root/build/host/bin/boardsim" "$@"
