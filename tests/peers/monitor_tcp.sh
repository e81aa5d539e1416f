#!/usr/bin/env bash
# The monitor over TCP on the ARM image: pause, peek TickCnt at its address
# from the ELF, step 100 ms and see it move by 100, poke PORTA's RXTX and see
# expect-led follow, a fault on and off; each malformed command is one error
# line; a second client is turned away; malformed --monitor values exit 2.
set -u
boardsim=$1
elf=$2
. "$(dirname "$0")/peer_lib.sh"
[ -f "$elf" ] || skip "no ARM image $elf (cmake --build --preset arm builds it)"
command -v arm-none-eabi-nm >/dev/null || skip "arm-none-eabi-nm is not installed (scripts/setup.sh installs it)"

work=$(mktemp -d)
pid=
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for bad in tcp: tcp:0 tcp:host:1 stdin; do
  "$boardsim" --monitor "$bad" --run-for 1ms >"$work/out" 2>"$work/bad"
  status=$?
  [ "$status" -eq 2 ] && [ "$(wc -l <"$work/bad")" -eq 1 ] || fail "--monitor $bad: exit $status, $(cat "$work/bad")"
done

tick=$(arm-none-eabi-nm -C "$elf" | awk '$3 == "TickCnt" { print "0x" $1 }')
[ -n "$tick" ] || fail "no TickCnt in $elf"
port=$(free_port)
"$boardsim" "$elf" --monitor "tcp:$port" --realtime --run-for 300s 2>"$work/err" &
pid=$!
wait_until grep -q "^boardsim: the monitor is on TCP 127.0.0.1:$port" "$work/err" || { cat "$work/err"; fail "no monitor port"; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
ask() {  # one command, its one answer line in $answer
  printf '%s\n' "$1" >&3
  IFS= read -r -t 60 answer <&3 || fail "no answer to: $1"
  answer=${answer%$'\r'}
}
expect_ok() {
  ask "$1"
  case "$answer" in ok*) ;; *) fail "$1 => $answer" ;; esac
}
word_of() { echo "$answer" | awk '{ print $3 }'; }

# Let the program run into its main loop first.
expect_ok "wait 1s"
expect_ok "pause"
expect_ok "peek $tick"
before=$(( $(word_of) ))
expect_ok "step 100ms"
expect_ok "peek $tick"
after=$(( $(word_of) ))
[ $((after - before)) -eq 100 ] || fail "TickCnt went from $before to $after over step 100ms"
# Paused, it stays.
sleep 0.5
expect_ok "peek $tick"
[ $(( $(word_of) )) -eq "$after" ] || fail "TickCnt moved while paused: $answer"
# By name, the same word.
expect_ok "peek TickCnt"
[ $(( $(word_of) )) -eq "$after" ] || fail "peek TickCnt: $answer, by address $after"

# LED 0 is PA9: PORTA's RXTX at 0x400A8000.
expect_ok "peek 0x400A8000"
rxtx=$(( $(word_of) ))
expect_ok "poke 0x400A8000 $(( rxtx | 0x200 ))"
expect_ok "expect-led 0 on"
expect_ok "poke 0x400A8000 $(( rxtx & ~0x200 ))"
expect_ok "expect-led 0 off"
ask "expect-led 0 on"
case "$answer" in failed:*) ;; *) fail "expect-led 0 on with PA9 low => $answer" ;; esac

expect_ok "fault sd-absent"
expect_ok "fault sd-absent off"
expect_ok "regs UART1"
expect_ok "trace fault on"
expect_ok "speed 10"
expect_ok "continue"
expect_ok "speed max"

# A second client reads one line and is closed.
refused=$(timeout 10 bash -c "exec 4<>/dev/tcp/127.0.0.1/$port; IFS= read -r -t 10 l <&4; echo \"\$l\"")
[ "$refused" = "boardsim: the monitor already has a client; one at a time" ] || fail "second client read: $refused"

# Each malformed command: one error line naming the accepted form (the next answer belongs to the next command).
while IFS= read -r bad; do
  ask "$bad"
  case "$answer" in error:*) ;; *) fail "$bad => $answer" ;; esac
done <<'BAD'
peek
peek 0x20000001
peek 0x20000000 65
peek zz
peek NoSuchVariable
poke 0x400A8000
poke 0x400A8000 0x1FFFFFFFF
regs
regs NOPE
pause now
continue 1
step
step 5parsecs
speed
speed 0
speed fast
trace
trace i2c maybe
trace bus:NOPE on
save
help me
fault nope
expect-led 9 on
frobnicate
BAD
expect_ok "help"
echo "monitor: TickCnt $before -> $after over step 100ms, LED 0 followed the poke, errors one line each"
