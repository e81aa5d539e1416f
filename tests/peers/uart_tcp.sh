#!/usr/bin/env bash
# UART1 on a TCP port: socat is the far end, types connect, help and exit and
# reads the terminal's answers; a second client is turned away in one line;
# a malformed --uart1 tcp: value is one line and exit 2.
set -u
boardsim=$1
. "$(dirname "$0")/peer_lib.sh"
command -v socat >/dev/null || skip "socat is not installed (scripts/setup.sh installs it)"

scratch_with_socat

for bad in tcp: tcp:70000 tcp:nohost:5000 tcp:1.2.3:80 tcp:12ab; do
  "$boardsim" --uart1 "$bad" --run-for 1ms >"$work/out" 2>"$work/bad"
  status=$?
  [ "$status" -eq 2 ] || fail "--uart1 $bad exited $status, not 2"
  [ "$(wc -l <"$work/bad")" -eq 1 ] || fail "--uart1 $bad: not one line: $(cat "$work/bad")"
  grep -q -- "--uart1 tcp:" "$work/bad" || fail "--uart1 $bad: the line does not name the option: $(cat "$work/bad")"
done

port=$(free_port)
"$boardsim" --uart1 "tcp:$port" --realtime --run-for 60s 2>"$work/err" &
pid=$!
wait_until grep -q "^boardsim: UART1 is on TCP 127.0.0.1:$port" "$work/err" || { cat "$work/err"; fail "no TCP port announced"; }

# The board's answers to connect, help and exit; it starts meanwhile (its logos take about 4.5 s).
printf 'hello: >help function!\r\n\r\n>goodbuy!\r\n' >"$work/expected"
mkfifo "$work/in"
socat - "TCP:127.0.0.1:$port" <"$work/in" >"$work/out" &
socat_pid=$!
exec 3>"$work/in"
printf 'connect\nhelp\nexit\n' >&3
answered() { [ "$(stat -c %s "$work/out")" -ge "$(stat -c %s "$work/expected")" ]; }
wait_until answered

# While the first client holds the line, a second one reads why it is turned away.
refused=$(timeout 10 socat -u "TCP:127.0.0.1:$port" - 2>&1)
[ "$refused" = "boardsim: UART1 already has a client; one at a time" ] || fail "second client read: $refused"

exec 3>&-
wait "$socat_pid"
socat_pid=
if ! cmp -s "$work/out" "$work/expected"; then
  od -c "$work/out"
  echo "expected"
  od -c "$work/expected"
  fail "socat over TCP read other bytes"
fi
echo "socat over TCP read every answer; the second client was turned away"
