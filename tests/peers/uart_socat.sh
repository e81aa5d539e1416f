#!/usr/bin/env bash
# socat on boardsim's UART1 pseudo-terminal: the terminal's answers arrive as
# the host terminal program sends its lines.
set -u
boardsim=$1
. "$(dirname "$0")/peer_lib.sh"
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root"
command -v socat >/dev/null || skip "socat is not installed (scripts/setup.sh installs it)"
[ -c /dev/ptmx ] || skip "no /dev/ptmx: this machine cannot create pseudo-terminals"

scratch_with_socat

# Paced to the wall clock, so that socat talks to a running board.
. "$(dirname "$0")/pty_lib.sh"
start_boardsim_on_pty "$boardsim" 60s
echo "boardsim's UART1 is on $path"

# Lines as a host would type them, LF and CR LF endings; the board starts
# meanwhile (its start-up logos take about 4.5 s) and answers in order.
printf 'session is not exists!\r\n>hello: >help function!\r\n\r\n>unknown cmd!\r\n>goodbuy!\r\nsession is not exists!\r\n>' \
  >"$work/expected"
# socat's input stays open until every answer is in (or the run is over), then its end ends socat.
mkfifo "$work/in"
socat - "$path" <"$work/in" >"$work/out" &
socat_pid=$!
exec 3>"$work/in"
printf 'help\nconnect\r\nhelp\nHELP\nexit\r\nhelp\n' >&3
answered() { [ "$(stat -c %s "$work/out")" -ge "$(stat -c %s "$work/expected")" ]; }
wait_until answered
exec 3>&-
wait "$socat_pid"
socat_pid=
if ! cmp -s "$work/out" "$work/expected"; then
  echo "FAILED: socat read"
  od -c "$work/out"
  echo "expected"
  od -c "$work/expected"
  exit 1
fi
echo "socat read every answer"
