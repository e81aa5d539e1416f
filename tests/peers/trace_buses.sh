#!/usr/bin/env bash
# --trace on whole runs, read as a developer would: `spi` of the function
# board's SD test file names CMD17 and CMD24 with the blocks, and the sectors
# that changed in the card image are exactly the blocks the trace shows
# written and accepted; `eth` of one ping shows the request and the reply
# with the same id and sequence number.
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
"$boardsim" Ethernet --script "$work/ping.scn" --trace eth --trace-file "$work/eth.txt" >"$work/out" 2>&1 ||
  { cat "$work/out"; fail "the ping scenario failed"; }
python3 - "$work/eth.txt" <<'PY' || fail "the Ethernet trace lacks the ping"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
def find(pattern):
    for i, l in enumerate(lines):
        m = re.search(pattern, l)
        if m: return i, m
    raise AssertionError("no line %r in %r" % (pattern, lines))
i, _ = find(r"ETHERNET: receives ARP who-has 169\.254\.254\.172 tell 169\.254\.254\.2, 60 bytes")
j, _ = find(r"ETHERNET: sends ARP 169\.254\.254\.172 is-at [0-9a-f:]{17}, 60 bytes")
k, req = find(r"ETHERNET: receives ICMP echo request 169\.254\.254\.2 > 169\.254\.254\.172 id (\d+) seq (\d+), 98 bytes")
n, rep = find(r"ETHERNET: sends ICMP echo reply 169\.254\.254\.172 > 169\.254\.254\.2 id (\d+) seq (\d+), 98 bytes")
assert i < j < k < n, "out of order"
assert req.groups() == rep.groups(), "reply id/seq %s, request %s" % (rep.groups(), req.groups())
print("Ethernet trace: ARP request and reply, echo id %s seq %s and its reply" % req.groups())
PY
echo "trace of SPI and Ethernet read as expected"
