#!/usr/bin/env bash
# gdb-multiarch on the shipped boardcheck image, where the program has idled
# for seconds: a breakpoint after the start-up logos stops with a backtrace
# into main, again on the next pass; variables print and stand still while
# gdb holds the program; a watchpoint is refused and gdb goes on; Ctrl-C
# (SIGINT to gdb) interrupts a continue with no breakpoint; after the detach
# boardsim ends at the --run-for time. A second run shows the end of the run
# reported to an attached gdb as the program's exit.
set -u
boardsim=$1
image=${2:-${BOARDSIM_ARM_DIR:-}}/boardcheck.elf
. "$(dirname "$0")/gdb_lib.sh"

# Limits from what the test waits for. console_Work first runs after the
# logos, about 5 simulated s in; the ARM engine runs an idle boardcheck at
# 15-50 simulated s per wall s here; the limits allow for 2 (a loaded machine).
run_for=120    # simulated s: far more than the SIGINT below needs at the fastest rate
min_rate=2
gdb_limit=$((10 + 10 / min_rate))           # gdb's start plus the first 10 simulated s
boardsim_limit=$((gdb_limit + run_for / min_rate))

start_boardsim --run-for ${run_for}s
gdb-multiarch -batch -nx "$image" \
  -ex "target remote :$port" \
  -ex 'break console_Work' -ex 'continue' -ex 'bt' \
  -ex 'continue' -ex 'bt' \
  -ex 'printf "tick %u\n", TickCnt' -ex 'shell sleep 0.3' -ex 'printf "tick %u\n", TickCnt' \
  -ex 'watch TickCnt' -ex 'continue' -ex 'delete' \
  -ex 'echo free run\n' -ex 'continue' -ex 'bt' \
  -ex 'printf "tick %u\n", TickCnt' \
  -ex 'detach' >"$work/gdb" 2>&1 </dev/null &
gdb_pid=$!
# Ctrl-C once gdb has let the program go with no breakpoint set.
deadline=$((SECONDS + gdb_limit))
until grep -q '^free run' "$work/gdb"; do
  kill -0 "$gdb_pid" 2>/dev/null && ((SECONDS < deadline)) || break
  sleep 0.1
done
sleep 0.2
kill -INT "$gdb_pid" 2>/dev/null
while kill -0 "$gdb_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
kill -0 "$gdb_pid" 2>/dev/null && kill -9 "$gdb_pid"
wait "$gdb_pid" 2>/dev/null
cat "$work/gdb"

# Two stops at the breakpoint, each with main below console_Work.
[ "$(grep -Ec '^Breakpoint 1, (0x[0-9a-f]+ in )?console_Work \(\)' "$work/gdb")" -eq 2 ] ||
  fail "gdb did not stop twice at console_Work"
[ "$(grep -Ec '^#1 +0x[0-9a-f]+ in main \(\)' "$work/gdb")" -ge 2 ] || fail "no backtrace from console_Work into main"
mapfile -t ticks < <(sed -n 's/^tick \([0-9]*\)$/\1/p' "$work/gdb")
[ "${#ticks[@]}" -eq 3 ] || fail "gdb printed ${#ticks[@]} tick values, expected 3"
# The logos alone last 3000 ticks; held, the tick stands still; the free run moved it on.
((ticks[0] > 3000)) || fail "console_Work stopped at tick ${ticks[0]}, before the logos were over"
((ticks[1] == ticks[0])) || fail "the tick moved from ${ticks[0]} to ${ticks[1]} while gdb held the program"
((ticks[2] > ticks[1])) || fail "the tick did not move during the free run (${ticks[1]} -> ${ticks[2]})"
grep -q 'Could not insert hardware watchpoint' "$work/gdb" || fail "the watchpoint was not refused"
grep -q 'Program received signal SIGINT' "$work/gdb" || fail "Ctrl-C did not stop the program"
grep -q 'Inferior 1 (Remote target) detached' "$work/gdb" || fail "gdb did not detach"

wait_boardsim "$boardsim_limit"
[ "$rc" -eq 0 ] || fail "boardsim exited with $rc"
grep -Eq "^boardsim: simulated time: ${run_for}\.000 s; resets: none; failures: none$" "$work/err" ||
  fail "boardsim did not end at the --run-for time"

# Attached and running when the run's time is over: gdb hears the program exited.
start_boardsim --run-for 8s
timeout "$((10 + 8 / min_rate))" gdb-multiarch -batch -nx "$image" -ex "target remote :$port" -ex 'continue' \
  >"$work/gdb" 2>&1 </dev/null
cat "$work/gdb"
grep -q 'Inferior 1 (Remote target) exited normally' "$work/gdb" || fail "gdb was not told the run ended"
wait_boardsim 10
[ "$rc" -eq 0 ] || fail "boardsim exited with $rc"
grep -Eq '^boardsim: simulated time: 8\.000 s; resets: none' "$work/err" || fail "boardsim did not end at 8 s"
echo "gdb stopped at console_Work twice after the logos, printed, was refused a watchpoint, interrupted a free" \
  "run with Ctrl-C and detached; boardsim ended at the --run-for time"
