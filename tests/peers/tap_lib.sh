# Shared by the Ethernet peer tests (source it after peer_lib.sh): boardsim
# with its wire on a TAP in a network namespace of the test's own, Linux's
# end of the wire at 169.254.254.2/16.
#   tap_netns               makes the namespace $ns (skips when it cannot); tap_cleanup ends it all
#   tap_board TAP ARGS...   starts boardsim ARGS... --eth tap:TAP in it ($pid is boardsim itself, its
#                           stderr in $work/err) and brings the TAP up once boardsim has made it
board_ip=169.254.254.172
ns=bsim-eth-$$
pid=
in_ns() { ip netns exec "$ns" "$@"; }
tap_cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
tap_netns() {
  ip netns add "$ns" || skip "cannot make a network namespace here"
  in_ns ip link set lo up
}
tap_board() {
  local tap=$1
  shift
  # exec: the kill in tap_cleanup ends boardsim, not a subshell.
  (exec ip netns exec "$ns" "$boardsim" "$@" --eth "tap:$tap" 2>"$work/err") &
  pid=$!
  # boardsim makes the TAP before the board starts, or ends saying why it cannot.
  wait_until in_ns ip link show "$tap" >/dev/null 2>&1 || fail "boardsim ended before its TAP appeared"
  in_ns sysctl -q -w "net.ipv6.conf.$tap.disable_ipv6=1" >/dev/null 2>&1
  in_ns ip addr add 169.254.254.2/16 dev "$tap"
  in_ns ip link set "$tap" up
}
