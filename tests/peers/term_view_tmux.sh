#!/usr/bin/env bash
# The live LCD view in real terminals of two sizes (tmux panes): at 80x24 the
# braille picture, at 140x45 the half-block picture, each whole with its
# status and footer lines.
set -u
boardsim=$1
. "$(dirname "$0")/peer_lib.sh"
command -v tmux >/dev/null || skip "tmux is not installed (scripts/setup.sh installs it)"

sock=$(mktemp -u /tmp/boardsim-tmux.XXXXXX)
cleanup() { tmux -S "$sock" kill-server 2>/dev/null; rm -f "$sock"; }
trap cleanup EXIT

fail=0
picture_check() {
  python3 -c '
import sys
cols, rows, lines, width, kind = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
pane = sys.stdin.read().split("\n")
def picture(ch):
    if kind == "braille":
        return 0x2800 <= ord(ch) <= 0x28FF
    return ch in " \u2580\u2584\u2588"
# the picture: the lines above the status line
status = next((i for i, l in enumerate(pane) if l.startswith("LCD ")), None)
where = f"at {cols}x{rows}"
if status is None or status != lines:
    print(f"FAILED {where}: the status line is on line {status}, expected {lines} picture lines above it"); sys.exit(1)
# tmux drops trailing blanks of a line: a shorter line is padded with light cells
pic = [l.ljust(width) for l in pane[:lines]]
bad = [i for i, l in enumerate(pic) if len(l) != width or not all(picture(c) for c in l)]
if bad:
    print(f"FAILED {where}: picture lines {bad} are not {width} {kind} cells"); print("\n".join(pane)); sys.exit(1)
dark = sum(1 for l in pic for c in l if c not in " \u2800")
if dark == 0:
    print(f"FAILED {where}: the picture is blank"); print("\n".join(pane)); sys.exit(1)
if "[buttons]" not in pane[status + 1]:
    print(f"FAILED {where}: the footer is not under the status line"); print("\n".join(pane)); sys.exit(1)
if kind == "braille" and "braille view" not in pane[status]:
    print(f"FAILED {where}: the status line does not say it is the braille view"); sys.exit(1)
print(f"{where}: {lines} lines of {width} {kind} cells ({dark} dark), status and footer visible")
' "$@"
}
# $1 columns, $2 rows, $3 picture lines, $4 cells a line, $5 characters a picture cell may be
check() {
  local cols=$1 rows=$2 lines=$3 width=$4 cellset=$5
  local name="v${cols}x${rows}"
  # The pane stays after boardsim's run (up to 120 s paced to the wall clock) with its exit status.
  tmux -S "$sock" new-session -d -s "$name" -x "$cols" -y "$rows" \
    "$boardsim --lcd term --realtime --run-for 120s; echo \"[boardsim ended: \$?]\"; exec sleep 600"
  # The main menu is up once the logos have gone: wait for the live view's simulated time to pass 6 s, or
  # for the end of boardsim's run.
  local pane="" seconds=0
  while :; do
    pane=$(tmux -S "$sock" capture-pane -p -t "$name")
    seconds=$(printf '%s\n' "$pane" | sed -n 's/^LCD \([0-9]*\)\.[0-9]* s.*/\1/p' | head -n 1)
    [ -n "$seconds" ] && [ "$seconds" -ge 6 ] && break
    printf '%s\n' "$pane" | grep -q '^\[boardsim ended' && break
    sleep 0.05
  done
  if [ -z "$seconds" ] || [ "$seconds" -lt 6 ]; then
    echo "FAILED at ${cols}x${rows}: the view did not reach 6 s of simulated time; the pane shows:"
    printf '%s\n' "$pane"
    fail=1
    return
  fi
  printf '%s\n' "$pane" | picture_check "$cols" "$rows" "$lines" "$width" "$cellset" || fail=1
}

check 80 24 16 64 braille
check 140 45 32 128 halfblock
[ "$fail" -eq 0 ] && echo "PASSED: the whole screen is visible at 80x24 and 140x45"
exit "$fail"
