# Shared by the terminal-program peer tests: boardsim with UART1 on a
# pseudo-terminal, paced to the wall clock. Sourced after peer_lib.sh and
# `work`; sets `pid` and `path` (the device), or skips/fails.
start_boardsim_on_pty() {  # $1 boardsim, $2 --run-for time
  "$1" --uart1 pty --realtime --run-for "$2" 2>"$work/err" &
  pid=$!
  # boardsim names the device before the board starts, or ends saying why it could not make one.
  wait_until grep -q '^boardsim: UART1 is on /dev/' "$work/err"
  path=$(sed -n 's/^boardsim: UART1 is on \(\/dev\/[^ ]*\) .*/\1/p' "$work/err")
  if [ -z "$path" ]; then
    cat "$work/err"
    grep -q "cannot create a pseudo-terminal" "$work/err" && skip "boardsim could not create a pseudo-terminal here"
    fail "boardsim printed no pseudo-terminal path"
  fi
}
