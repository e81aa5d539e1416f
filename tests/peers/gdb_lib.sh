# Shared by the gdb-multiarch peer tests: skip and fail, and boardsim started
# with its GDB server on a free port. Source it; needs $boardsim and $image.
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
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

# start_boardsim ARGS...: boardsim --gdb PORT ARGS... $image in the background
# ($pid, stderr in $work/err); sets $port. A port nobody uses: boardsim says so
# when it cannot listen, and another is tried.
start_boardsim() {
  port=
  local try
  for try in $(shuf -i 20000-60000 -n 10); do
    "$boardsim" --gdb "$try" "$@" "$image" 2>"$work/err" &
    pid=$!
    for _ in $(seq 50); do
      grep -q "waiting for GDB on port $try" "$work/err" 2>/dev/null && port=$try && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    wait "$pid" 2>/dev/null
    pid=
  done
  cat "$work/err"
  fail "boardsim never waited for GDB"
}

# wait_boardsim SECONDS: boardsim's exit status ($rc), killed after SECONDS.
wait_boardsim() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { cat "$work/err"; fail "boardsim still runs after $1 s"; }
  wait "$pid"
  rc=$?
  pid=
  cat "$work/err"
}
