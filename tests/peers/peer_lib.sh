# Shared by the peer tests (source it): skip with the reason, fail, and waits
# whose limit is what they wait for: a condition holds, or the program it
# depends on (boardsim, $pid, itself bounded by its --run-for) has ended.
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}
# wait_until CMD...: status 0 once CMD succeeds; 1 once $pid has ended and
# CMD still fails (one last look after the end, for what it printed last).
wait_until() {
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { "$@"; return; }
    sleep 0.05
  done
}
# A TCP port on the loopback that the kernel has just handed out and nobody holds.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A scratch folder ($work); boardsim ($pid) and socat ($socat_pid), once started, and the folder are gone when
# the script ends.
scratch_with_socat() {
  work=$(mktemp -d)
  pid=
  socat_pid=
  trap cleanup_socat_run EXIT
}
cleanup_socat_run() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
