# Shared by the terminal-program peer tests: boardsim with UART1 on a
# pseudo-terminal, paced to the wall clock. Sourced after `skip` and `work`
# are defined; sets `pid` and `path` (the device), or skips/fails.
start_boardsim_on_pty() {  # $1 boardsim, $2 --run-for time
  "$1" --uart1 pty --realtime --run-for "$2" 2>"$work/err" &
  pid=$!
  path=
  for _ in $(seq 100); do
    path=$(sed -n 's/^boardsim: UART1 is on \(\/dev\/[^ ]*\) .*/\1/p' "$work/err")
    [ -n "$path" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$path" ]; then
    cat "$work/err"
    grep -q "cannot create a pseudo-terminal" "$work/err" && skip "boardsim could not create a pseudo-terminal here"
    echo "FAILED: boardsim printed no pseudo-terminal path"
    exit 1
  fi
}
