#!/usr/bin/env bash
# Run control on the live view's keys in a real terminal (a tmux pane): p
# holds the run (its simulated time stands still over 2 s of wall time), s
# steps 100 ms and holds again, f moves on to the next speed, p lets it go on.
set -u
boardsim=$1
. "$(dirname "$0")/peer_lib.sh"
command -v tmux >/dev/null || skip "tmux is not installed (scripts/setup.sh installs it)"

sock=$(mktemp -u /tmp/boardsim-tmux.XXXXXX)
cleanup() { tmux -S "$sock" kill-server 2>/dev/null; rm -f "$sock"; }
trap cleanup EXIT
tmux -S "$sock" new-session -d -s run -x 140 -y 45 \
  "$boardsim --lcd term --realtime --run-for 120s; echo \"[boardsim ended: \$?]\"; exec sleep 600"
pane() { tmux -S "$sock" capture-pane -p -t run; }
# The footer's run line: "paused at 12.345 s, speed 1x" or "running at ..."
run_line() { pane | grep -E '^(paused|running) at [0-9.]+ s, speed' | head -n 1; }
wait_line() {  # $1 a pattern the run line is to match
  local until=$((SECONDS + 20))
  until run_line | grep -qE "$1"; do
    [ $SECONDS -lt $until ] || { pane; fail "the run line never matched $1 (it reads: $(run_line))"; }
    pane | grep -q '^\[boardsim ended' && { pane; fail "boardsim ended"; }
    sleep 0.05
  done
}
at() { run_line | sed -n 's/^[a-z]* at \([0-9.]*\) s.*/\1/p'; }

wait_line '^running at [1-9][0-9.]* s, speed 1x'
tmux -S "$sock" send-keys -t run p
wait_line '^paused at'
held=$(at)
sleep 2
[ "$(at)" = "$held" ] || fail "paused at $held s, then $(at) s: simulated time moved"
tmux -S "$sock" send-keys -t run s
expected=$(python3 -c "print(f'{$held + 0.1:.3f}')")
wait_line "^paused at $expected s"
tmux -S "$sock" send-keys -t run f
wait_line "^paused at $expected s, speed 10x"
tmux -S "$sock" send-keys -t run p
wait_line '^running at .*, speed 10x'
echo "p held the run at $held s, s stepped it to $expected s, f set 10x, p let it run"
