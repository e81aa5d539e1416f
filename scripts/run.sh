#!/usr/bin/env bash
# Runs boardcheck (or the program and options given) on the virtual board;
# with no arguments, with the live LCD view and its keys. Installs and builds
# only what the run needs: boardsim and the shipped programs (their ARM
# images too for --engine arm, an .elf or --gdb), with a progress line.
#   scripts/run.sh --build-only [ARGS]   builds what a run with ARGS needs, and stops
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
arm=0
for a in "$@"; do
  case "$a" in arm | --engine=arm | *.elf | --gdb) arm=1 ;; esac
done
presets=(host)
[ "$arm" -eq 1 ] && presets=(arm host)
steps=$((1 + 2 * ${#presets[@]}))
step=0
say() { # the progress line: on a terminal rewritten in place, else one line each
  if [ -t 2 ]; then printf '\r\033[Krun.sh: %s' "$*" >&2; else printf 'run.sh: %s\n' "$*" >&2; fi
}
step=$((step + 1))
say "step $step/$steps: Debian packages"
"$root/scripts/setup.sh" "$([ "$arm" -eq 1 ] && echo arm || echo run)" >&2
log="$root/build/run-build.log"
mkdir -p "$root/build"
# Ninja's [n/N] lines become the progress line: every one on a terminal, every tenth of the way otherwise.
build() {
  local preset=$1 what=$2 shown=-1
  shift 2
  step=$((step + 1))
  say "step $step/$steps: configure ($preset)"
  (cd "$root" && cmake --preset "$preset" >"$log" 2>&1) || { echo >&2; cat "$log" >&2; exit 1; }
  step=$((step + 1))
  say "step $step/$steps: build $what ($preset)"
  set +e
  (cd "$root" && cmake --build --preset "$preset" --target "$@" 2>&1) | tee -a "$log" |
    while IFS= read -r line; do
      if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
        local n=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        local tenth=$((n * 10 / total))
        if [ -t 2 ] || [ "$tenth" -ne "$shown" ]; then
          say "step $step/$steps: build $what ($preset) [$n/$total]"
          shown=$tenth
        fi
      fi
    done
  local rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -ne 0 ]; then
    echo >&2
    grep -v '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 40 >&2
    echo "run.sh: the build failed; the whole log is $log" >&2
    exit 1
  fi
}
[ "$arm" -eq 1 ] && build arm "the ARM images" shipped_programs
build host "boardsim and the programs" boardsim shipped_programs
if [ -t 2 ]; then printf '\r\033[K' >&2; else echo "run.sh: built" >&2; fi
[ "$build_only" -eq 1 ] && exit 0
if [ "$#" -eq 0 ]; then
  exec "$root/build/host/bin/boardsim" --lcd term
fi
exec "$root/build/host/bin/boardsim" "$@"
