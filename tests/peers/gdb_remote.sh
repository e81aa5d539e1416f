#!/usr/bin/env bash
# gdb-multiarch against boardsim's GDB server, as a user debugs the ARM
# image: it connects, breaks at main, reads registers and memory, steps one
# instruction and detaches; the program then runs on.
set -u
boardsim=$1
image=${2:-${BOARDSIM_ARM_DIR:-}}/boardcheck.elf
. "$(dirname "$0")/gdb_lib.sh"
# Limits from what the test waits for: gdb's start and a stop at main, then the
# 1 simulated s the run lasts at 2 simulated s a wall s or more (a loaded machine).
run_for=1
min_rate=2
gdb_limit=$((10 + run_for / min_rate))
start_boardsim --run-for ${run_for}s

timeout "$gdb_limit" gdb-multiarch -batch -nx "$image" \
  -ex "target remote :$port" \
  -ex 'break main' -ex 'continue' \
  -ex 'printf "at %#x sp %#x xpsr %#x\n", $pc, $sp, $xpsr' \
  -ex 'x/2xw 0x08000000' \
  -ex 'stepi' -ex 'printf "stepped to %#x\n", $pc' \
  -ex 'delete' -ex 'detach' >"$work/gdb" 2>&1
cat "$work/gdb"
grep -Eq '^Breakpoint 1, (0x[0-9a-f]+ in )?main \(\)' "$work/gdb" || fail "gdb did not stop at main"
read -r at sp xpsr < <(sed -n 's/^at \(0x[0-9a-f]*\) sp \(0x[0-9a-f]*\) xpsr \(0x[0-9a-f]*\)$/\1 \2 \3/p' "$work/gdb")
[ -n "${at:-}" ] || fail "gdb printed no registers"
(( sp >= 0x20000000 && sp < 0x20008000 )) || fail "sp $sp is not in RAM"
(( (xpsr & 0x010001ff) == 0x01000000 )) || fail "xpsr $xpsr: expected the Thumb bit in thread mode"
grep -Eq '^0x8000000 <[^>]*>:[[:space:]]+0x200[0-7][0-9a-f]{4}[[:space:]]+0x080[0-9a-f]{4}[13579bdf]' "$work/gdb" ||
  fail "the vector table does not read as initial SP and reset vector"
stepped=$(sed -n 's/^stepped to \(0x[0-9a-f]*\)$/\1/p' "$work/gdb")
[ -n "$stepped" ] && (( stepped != at )) || fail "stepi did not move from $at"
grep -q 'Inferior 1 (Remote target) detached' "$work/gdb" || fail "gdb did not detach"

# Detached, the program runs its second on its own.
wait_boardsim "$((10 + run_for / min_rate))"
[ "$rc" -eq 0 ] || fail "boardsim exited with $rc"
grep -Eq "simulated time: ${run_for}\.000 s; resets: none" "$work/err" || fail "boardsim did not run on after the detach"
echo "gdb stopped at main, read registers and memory, stepped and detached"
