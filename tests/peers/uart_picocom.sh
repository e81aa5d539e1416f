#!/usr/bin/env bash
# picocom on boardsim's UART1 pseudo-terminal, typed into as a person does
# (in a tmux pane: keys, Enter as CR), with the command boardsim's hint gives:
# the typed line shows (local echo) and the terminal answers it. The same
# Enter without --omap crlf gets no answer, as the terminal ends lines on LF.
set -u
boardsim=$1
. "$(dirname "$0")/peer_lib.sh"
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root"
command -v picocom >/dev/null || skip "picocom is not installed (scripts/setup.sh installs it)"
command -v tmux >/dev/null || skip "tmux is not installed (scripts/setup.sh installs it)"
[ -c /dev/ptmx ] || skip "no /dev/ptmx: this machine cannot create pseudo-terminals"

work=$(mktemp -d)
sock="$work/tmux.sock"
pid=
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/pty_lib.sh"
start_boardsim_on_pty "$boardsim" 90s
hint=$(sed -n 's/.*no echo: \(picocom [^,]*\),.*/\1/p' "$work/err")
echo "boardsim's hint: $hint"
case "$hint" in
  "picocom -b 115200 --omap crlf --echo $path") ;;
  *) echo "FAILED: the hint is not the picocom command for $path"; cat "$work/err"; exit 1 ;;
esac

# The pane once it holds TEXT, as often as COUNT (default 1); 1 once the board's run is over without it.
pane_holds() {
  tmux -S "$sock" capture-pane -p -t "$session" >"$work/pane" 2>/dev/null
  [ "$(grep -oF -- "$1" "$work/pane" | wc -l)" -ge "${2:-1}" ]
}
wait_pane() { wait_until pane_holds "$@"; }

# The board's start-up logos take about 4.5 s: the answers wait for them.
session=hinted
# Panes stay after their program ends, so that what it said last can be read.
tmux -S "$sock" new-session -d -s "$session" -x 100 -y 20 "$hint" \; set-option -g remain-on-exit on
wait_pane "Terminal ready" || { echo "FAILED: picocom did not start"; cat "$work/pane"; exit 1; }
tmux -S "$sock" send-keys -t "$session" "connect" Enter
wait_pane "hello: >" || { echo "FAILED: no answer to connect"; cat "$work/pane"; exit 1; }
grep -qF "connect" "$work/pane" || { echo "FAILED: the typed line was not echoed"; cat "$work/pane"; exit 1; }
tmux -S "$sock" send-keys -t "$session" "help" Enter
wait_pane "help function!" || { echo "FAILED: no answer to help"; cat "$work/pane"; exit 1; }
echo "picocom as hinted: typed lines echo and get their answers"
tmux -S "$sock" send-keys -t "$session" C-a C-x
# picocom says goodbye once it has put the port back, and lets go of its lock on the device as it ends.
wait_pane "Thanks for using picocom" || { echo "FAILED: picocom did not leave on C-a C-x"; cat "$work/pane"; exit 1; }
wait_until flock -n "$path" true || fail "picocom kept its lock on $path"

# The same picocom without the map: Enter sends a lone CR, and the line does not end. "help", Enter, "x" and
# Ctrl-J (LF) make one line "helpx" (answered as help); had the CR ended it, "x" would get "unknown cmd!".
# "connect" and Ctrl-J after it: its answer comes last, so the pane then holds every answer there is.
session=no-map
tmux -S "$sock" new-session -d -s "$session" -x 100 -y 20 "picocom -b 115200 --echo $path"
tmux -S "$sock" kill-session -t hinted  # after the new one: a server with no session left ends
wait_pane "Terminal ready" || { echo "FAILED: picocom did not start"; cat "$work/pane"; exit 1; }
tmux -S "$sock" send-keys -t "$session" "help" Enter "x" C-j "connect" C-j
wait_pane "hello: >" || { echo "FAILED: no answer to connect"; cat "$work/pane"; exit 1; }
if grep -qF "unknown cmd!" "$work/pane" || [ "$(grep -oF "help function!" "$work/pane" | wc -l)" -ne 1 ]; then
  echo "FAILED: a CR alone ended the line"; cat "$work/pane"; exit 1
fi
echo "without --omap crlf: Enter alone does not end the line, as expected"

