#!/usr/bin/env bash
# Runs boardcheck (or the program and options given) on the virtual board;
# with no arguments, with the live LCD view and its keys.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
(cd "$root" && cmake --preset host >/dev/null && cmake --build --preset host >/dev/null)
if [ "$#" -eq 0 ]; then
  exec "$root/build/host/bin/boardsim" --lcd term
fi
exec "$root/build/host/bin/boardsim" "$@"
