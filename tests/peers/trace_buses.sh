#!/usr/bin/env bash
# --trace on whole runs, read as a developer would: `spi` of the function
# board's SD test file names CMD17 and CMD24 with the blocks, and the sectors
# that changed in the card image are exactly the blocks the trace shows
# written and accepted; `eth` of one ping shows the request and the reply
# with the same id and sequence number, and bus:ETH the controller's registers by name.
set -u
boardsim=$1
scenarios=$2
. "$(dirname "$0")/peer_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The card image as the run starts (made, partitioned and formatted by boardsim).
mkdir -p "$work/state"
"$boardsim" boardcheck-func --state "$work/state" --run-for 1ms 2>/dev/null || fail "boardsim could not make the card image"
cp "$work/state/sdcard.img" "$work/before.img"
BOARDSIM_TMP=$work "$boardsim" --script "$scenarios/func_microsd_file.scn" --trace spi --trace-file "$work/spi.txt" \
  >"$work/out" 2>&1 || { cat "$work/out"; fail "the SD test file scenario failed"; }
python3 - "$work/spi.txt" "$work/before.img" "$work/state/sdcard.img" <<'PY' || fail "the SPI trace and the image disagree"
import re, sys
trace, before, after = sys.argv[1:]
lines = open(trace).read().splitlines()
line_re = re.compile(r"^\d+\.\d{3} us (SPI|SDCARD): ")
bad = [l for l in lines if not line_re.match(l)]
assert not bad, "lines without time and part: %r" % bad[:3]
assert any("SPI: output 8 (SDCARD) selected" in l for l in lines), "no select of decoder output 8 by name"
reads = [int(m.group(1)) for l in lines for m in [re.search(r"SDCARD: CMD17 READ_SINGLE_BLOCK arg 0x[0-9A-F]{8} block (\d+) R1 0x00", l)] if m]
writes = [int(m.group(1)) for l in lines for m in [re.search(r"SDCARD: CMD24 WRITE_BLOCK arg 0x[0-9A-F]{8} block (\d+) R1 0x00", l)] if m]
accepted = {int(m.group(1)) for l in lines for m in [re.search(r"SDCARD: data response 0x05 accepted, block (\d+)", l)] if m}
assert reads and writes, "no CMD17 or CMD24 in the trace"
assert set(writes) == accepted, "CMD24 blocks %s, accepted %s" % (sorted(set(writes)), sorted(accepted))
a, b = open(before, "rb").read(), open(after, "rb").read()
changed = {i // 512 for i in range(0, len(a), 512) if a[i:i + 512] != b[i:i + 512]}
assert changed, "the run wrote nothing into the image"
assert changed <= accepted, "sectors changed without a CMD24 in the trace: %s" % sorted(changed - accepted)
print("SPI trace: %d CMD17, %d CMD24; the %d changed sectors are among the written blocks %s" %
      (len(reads), len(writes), len(changed), sorted(accepted)))
PY

cat >"$work/ping.scn" <<'SCN'
expect-eth arp-request 3500ms
expect-eth arp-request 10ms
expect-eth arp-request 10ms
eth-arp 169.254.254.172
expect-eth arp-reply
eth-ping 169.254.254.172 56
expect-eth echo-reply
SCN
"$boardsim" Ethernet --script "$work/ping.scn" --trace eth,bus:ETH --trace-file "$work/eth.txt" >"$work/out" 2>&1 ||
  { cat "$work/out"; fail "the ping scenario failed"; }
python3 - "$work/eth.txt" <<'PY' || fail "the Ethernet trace lacks the ping"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
def find(pattern):
    for i, l in enumerate(lines):
        m = re.search(pattern, l)
        if m: return i, m
    raise AssertionError("no line %r among %d lines, the last %r" % (pattern, len(lines), lines[-3:]))
i, _ = find(r"ETHERNET: receives ARP who-has 169\.254\.254\.172 tell 169\.254\.254\.2, 60 bytes")
j, _ = find(r"ETHERNET: sends ARP 169\.254\.254\.172 is-at [0-9a-f:]{17}, 60 bytes")
k, req = find(r"ETHERNET: receives ICMP echo request 169\.254\.254\.2 > 169\.254\.254\.172 id (\d+) seq (\d+), 98 bytes")
n, rep = find(r"ETHERNET: sends ICMP echo reply 169\.254\.254\.172 > 169\.254\.254\.2 id (\d+) seq (\d+), 98 bytes")
assert i < j < k < n, "out of order"
assert req.groups() == rep.groups(), "reply id/seq %s, request %s" % (rep.groups(), req.groups())
# bus:ETH: the controller's registers by name, its packet buffer by offset.
find(r"ETHERNET: write ETH_STAT <- 0x[0-9A-F]{4} \(0x30000030\)$")
find(r"ETHERNET buffer: read \+0x[0-9A-F]{2,4} -> 0x[0-9A-F]{8} \(0x38[0-9A-F]{6}\)$")
print("Ethernet trace: ARP request and reply, echo id %s seq %s and its reply" % req.groups())
PY
# uart, lcd, irq, fault and bus:UART1 on boardcheck's terminal: the bytes both ways with the line settings,
# the far end at another rate read as framing errors, UART1's data register read by name, the LCD's commands
# per half, every interrupt entered and left, the fault given and taken back.
cat >"$work/uart.scn" <<'SCN'
wait 5s
uart-send "help\n"
expect-uart "session is not exists!"
fault hse
fault hse off
uart-line 38400
uart-send "help\n"
wait 100ms
SCN
"$boardsim" boardcheck --script "$work/uart.scn" --trace uart,lcd,irq,fault,bus:UART1 --trace-file "$work/more.txt" \
  >"$work/out" 2>&1 || { cat "$work/out"; fail "the terminal scenario failed"; }
python3 - "$work/more.txt" <<'PY' || fail "the UART, LCD, interrupt or fault trace lacks a line"
import re, sys
text = open(sys.argv[1]).read()
lines = text.splitlines()
for pattern in [r"UART1: receives 0x68 'h' at 1152\d\d 8N1$", r"UART1: sends 0x73 's' at 1152\d\d 8N1$",
                r"UART1: receives 0x[0-9A-F]{2}( '.')? at 1152\d\d 8N1, framing error",
                r"UART1: read DR -> 0x00000068 \(0x40030000\)$", r"UART1: write CR <- 0x[0-9A-F]{8}",
                r"MT-12864J: both halves: command 0x3F display on$", r"MT-12864J: left half \(CS1\): data 0x[0-9A-F]{2} at page \d column \d+$",
                r"board: fault hse on$", r"board: fault hse off$"]:
    assert re.search(r"^\d+\.\d{3} us " + pattern, text, re.M), "no line " + pattern
enter = sum(1 for l in lines if " NVIC: enter " in l)
leave = sum(1 for l in lines if " NVIC: return from " in l)
assert enter > 100 and abs(enter - leave) <= 1, "%d entries, %d returns" % (enter, leave)
print("UART, LCD, fault and bus:UART1 lines found; %d interrupts entered and left" % enter)
PY
echo "trace of SPI, Ethernet, UART, LCD, interrupts and faults read as expected"
