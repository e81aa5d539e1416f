# Shared by the gdb-multiarch peer tests: skip and fail, and boardsim started
# with its GDB server on a free port. Source it; needs $boardsim and $image.
. "$(dirname "${BASH_SOURCE[0]}")/peer_lib.sh"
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
# ($pid, stderr in $work/err); sets $port. The port is one the kernel just
# handed out; boardsim says it waits for GDB before the board starts, or ends
# saying it cannot listen (another program took the port meanwhile: the next
# free one is tried) or why not.
start_boardsim() {
  port=
  local try
  for _ in 1 2 3; do
    try=$(free_port)
    "$boardsim" --gdb "$try" "$@" "$image" 2>"$work/err" &
    pid=$!
    wait_until grep -q "waiting for GDB on port $try" "$work/err" && port=$try && return 0
    wait "$pid" 2>/dev/null
    pid=
    grep -q "cannot listen for GDB on port $try" "$work/err" || break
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
