#!/usr/bin/env bash
# gdb-multiarch against boardsim's GDB server, as a user debugs the ARM
# image: it connects, breaks at main, reads registers and memory, steps one
# instruction and detaches; the program then runs on.
set -u
boardsim=$1
image=${BOARDSIM_ARM_DIR:-$2}/boardcheck.elf
skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v gdb-multiarch >/dev/null || skip "gdb-multiarch is not installed (scripts/setup.sh installs it)"
[ -f "$image" ] || skip "the ARM image $image is not built; run cmake --build --preset arm"

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A port nobody uses: boardsim says so when it cannot listen, and another is tried.
port=
for try in $(shuf -i 20000-60000 -n 10); do
  "$boardsim" --gdb "$try" --run-for 1s "$image" 2>"$work/err" &
  pid=$!
  for _ in $(seq 50); do
    grep -q "waiting for GDB on port $try" "$work/err" && port=$try && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] && break
  wait "$pid" 2>/dev/null
  pid=
done
if [ -z "$port" ]; then
  cat "$work/err"
  echo "FAILED: boardsim never waited for GDB"
  exit 1
fi

timeout 60 gdb-multiarch -batch -nx "$image" \
  -ex "target remote :$port" \
  -ex 'break main' -ex 'continue' \
  -ex 'printf "at %#x sp %#x xpsr %#x\n", $pc, $sp, $xpsr' \
  -ex 'x/2xw 0x08000000' \
  -ex 'stepi' -ex 'printf "stepped to %#x\n", $pc' \
  -ex 'delete' -ex 'detach' >"$work/gdb" 2>&1
cat "$work/gdb"
fail() {
  echo "FAILED: $*"
  exit 1
}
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
wait "$pid"
rc=$?
pid=
cat "$work/err"
[ "$rc" -eq 0 ] || fail "boardsim exited with $rc"
grep -Eq 'simulated time: 1\.[0-9]+ s; resets: none' "$work/err" || fail "boardsim did not run on after the detach"
echo "gdb stopped at main, read registers and memory, stepped and detached"
