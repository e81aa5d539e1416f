#!/usr/bin/env bash
# A frame flood from Linux over a TAP in a network namespace of this test:
# COUNT full-size frames for the board's MAC as fast as the kernel sends
# them. The wire carries its line rate and drops the rest; boardsim's memory
# stays bounded (RSS sampled every 50 ms under 200 MB), the board answers a
# ping within 1 s of the flood's end, and /state.json and the closing status
# line count the frames dropped at the wire; the board's time keeps to the
# wall clock through it.
# Usage: [FLOOD_SIZE=BYTES] eth_flood.sh BOARDSIM ENGINE [COUNT]  (defaults: 1514 bytes, 200000 frames)
set -u
boardsim=$1
engine=$2
count=${3:-200000}
here=$(dirname "$0")
. "$here/peer_lib.sh"
fail() {
  echo "FAILED: $*"
  [ -f "$work/err" ] && sed 's/^/  boardsim: /' "$work/err" | tail -5
  exit 1
}
[ "$(id -u)" -eq 0 ] || skip "peer tests run as root (network namespace and TAP device)"
for tool in ip ping python3; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
[ -c /dev/net/tun ] || skip "no /dev/net/tun: this machine cannot make TAP devices"
if [ "$engine" = arm ]; then
  image=${BOARDSIM_ARM_DIR:-}/boardcheck.elf
  [ -f "$image" ] || skip "the ARM image $image is not built; run cmake --build --preset arm"
fi

tap=bsflood$$
board_mac=34:12:78:56:bc:9a
work=$(mktemp -d)
. "$here/tap_lib.sh"
sampler=
cleanup() {
  [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
  tap_cleanup
}
trap cleanup EXIT
tap_netns
launched=$(date +%s.%N)
# The web front-end on the namespace's own loopback, for /state.json.
tap_board "$tap" --engine "$engine" boardcheck --realtime --run-for 120s --web 127.0.0.1:8080
# The board's logos and start-up come first: a ping a second until it answers.
until in_ns ping -c 1 -W 1 "$board_ip" >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || fail "boardsim ended before the board answered ping"
done
# Linux knows the board's MAC now (ping learnt it), so the answer after the flood needs no ARP.

# boardsim's resident memory, every 50 ms, until it ends.
(while kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$kb" ]; do
  echo "$kb"
  sleep 0.05
done >"$work/rss") &
sampler=$!
before=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")

in_ns python3 "$here/eth_flood_send.py" "$tap" "$count" "${FLOOD_SIZE:-1514}" "$board_mac" || fail "the flood sender failed"
flood_end=$(date +%s.%N)
# One echo request right at the flood's end; its answer within 1 s.
reply=$(in_ns ping -c 1 -W 1 "$board_ip" 2>&1) || fail "no ping answer within 1 s of the flood's end: $reply"
answered=$(date +%s.%N)
rtt=$(echo "$reply" | sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p')
kernel_dropped=$(in_ns cat "/sys/class/net/$tap/statistics/tx_dropped")
json_dropped=$(in_ns python3 -c 'import json, urllib.request
print(json.load(urllib.request.urlopen("http://127.0.0.1:8080/state.json", timeout=5))["parts"]["eth"]["dropped"])') ||
  fail "no /state.json from the board's web front-end"
sleep 0.2
kill "$pid" && wait "$pid" 2>/dev/null
ended=$(date +%s.%N)
pid=
kill "$sampler" 2>/dev/null
sampler=

peak=$(sort -n "$work/rss" | tail -1)
status=$(grep "simulated time" "$work/err" | tail -1)
echo "RSS: ${before} kB before the flood, ${peak} kB at most ($(wc -l <"$work/rss") samples)"
echo "first ping after the flood answered in $(awk -v a="$flood_end" -v b="$answered" 'BEGIN { printf "%.3f", b - a }') s" \
  "(round trip ${rtt} ms)"
echo "dropped by Linux before the TAP: $kernel_dropped"
echo "/state.json after the flood: eth dropped $json_dropped"
echo "$status"
# Paced to the wall clock through the flood: a board run ahead would let the wire carry more than its rate.
sim=$(echo "$status" | sed -n 's/^boardsim: simulated time: \([0-9.]*\) s.*/\1/p')
wall=$(awk -v a="$launched" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
echo "simulated time ${sim} s in ${wall} s of wall time"
awk -v s="$sim" -v w="$wall" 'BEGIN { exit !(s != "" && s <= w + 0.1) }' || fail "the board ran ahead of the wall clock: ${sim} s in ${wall} s"
[ "${peak:-0}" -lt 204800 ] || fail "boardsim's RSS reached $peak kB during the flood (limit 200 MB)"
dropped=$(echo "$status" | sed -n 's/.*Ethernet frames dropped: \([0-9]*\) at the wire.*/\1/p')
[ -n "$dropped" ] && [ "$dropped" -gt 0 ] || fail "the status line counts no frame dropped at the wire: $status"
[ "$json_dropped" -gt 0 ] && [ "$json_dropped" -le "$dropped" ] ||
  fail "/state.json counts $json_dropped frames dropped at the wire, the status line $dropped"
echo "PASSED: a flood of $count frames on the $engine engine"
