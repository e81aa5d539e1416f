#!/usr/bin/env bash
# Linux's own ping, arping and tshark against the board over a TAP in a
# network namespace of this test: boardcheck answers ping -c 20 and arping
# learns its MAC; the Ethernet program announces itself with three ARP
# requests about 3 s after reset and answers ping; tshark reads each capture
# with no malformed frame and no bad checksum.
# Usage: eth_ping.sh BOARDSIM ENGINE PROGRAM
set -u
boardsim=$1
engine=$2
program=$3
. "$(dirname "$0")/peer_lib.sh"
fail() {
  echo "FAILED: $*"
  [ -f "$work/err" ] && sed 's/^/  boardsim: /' "$work/err" | tail -5
  exit 1
}
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root (network namespace and TAP device)"
for tool in ip ping arping tshark; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
[ -c /dev/net/tun ] || skip "no /dev/net/tun: this machine cannot make TAP devices"
if [ "$engine" = arm ]; then
  image=${BOARDSIM_ARM_DIR:-}/$program.elf
  [ -f "$image" ] || skip "the ARM image $image is not built; run cmake --build --preset arm"
fi

tap=bstap$$
work=$(mktemp -d)
. "$(dirname "$0")/tap_lib.sh"
trap tap_cleanup EXIT
tap_netns
# Paced to the wall clock.
tap_board "$tap" --engine "$engine" "$program" --eth "pcap:$work/cap" --realtime --run-for 90s

# The board starts up (logos, or the Ethernet program's 3 s pause) before it answers: one
# arping a second until it does, for as long as boardsim's run lasts.
learnt=
until learnt=$(in_ns arping -c 1 -w 1 -I "$tap" "$board_ip" 2>&1); do
  kill -0 "$pid" 2>/dev/null || fail "boardsim ended before the board answered arping"
done
echo "$learnt" | grep -qi "34:12:78:56:BC:9A" || fail "arping learnt another MAC: $learnt"

out=$(in_ns ping -c 20 -i 0.2 -W 2 "$board_ip" 2>&1)
echo "$out" | tail -2
echo "$out" | grep -q "20 packets transmitted, 20 received" || fail "ping: $out"

kill "$pid" && wait "$pid" 2>/dev/null
pid=
cap=$work/cap/ethernet.pcap
[ -s "$cap" ] || fail "no capture in $cap"
# tshark always checks ICMP checksums; IPv4 header checksums when asked.
bad=$(tshark -r "$cap" -o ip.check_checksum:TRUE \
  -Y '_ws.malformed || _ws.expert.severity >= error || ip.checksum.status == "Bad" || icmp.checksum.status == "Bad"' \
  2>/dev/null | wc -l)
[ "$bad" -eq 0 ] || fail "tshark finds $bad malformed frames or bad checksums"
replies=$(tshark -r "$cap" -Y "icmp.type == 0 && ip.src == $board_ip && eth.src == 34:12:78:56:bc:9a" 2>/dev/null | wc -l)
[ "$replies" -ge 20 ] || fail "the capture holds $replies echo replies, not 20"

if [ "$program" = Ethernet ]; then
  # Three 60-byte ARP requests for its own address from the board, about 3 s after reset (capture times are
  # simulated time from reset).
  ann=$(tshark -r "$cap" -T fields -e frame.time_relative -e frame.len \
    -Y "arp.opcode == 1 && eth.src == 34:12:78:56:bc:9a && arp.dst.proto_ipv4 == $board_ip && arp.src.proto_ipv4 == $board_ip" \
    2>/dev/null)
  [ "$(echo "$ann" | grep -c .)" -eq 3 ] || fail "announcements: $ann"
  echo "$ann" | awk '$2 != 60 { exit 1 }' || fail "announcements not 60 bytes on the wire: $ann"
  first=$(tshark -r "$cap" -T fields -e frame.time_epoch -Y 'arp.opcode == 1 && eth.src == 34:12:78:56:bc:9a' 2>/dev/null | head -1)
  awk -v t="$first" 'BEGIN { exit !(t >= 2.9 && t <= 3.5) }' || fail "first announcement at ${first} s, not about 3 s"
fi
echo "PASSED: $program on the $engine engine"
