#!/usr/bin/env bash
# The logic analyzer's recording of the PS/2 socket while the key "a" is
# typed, read by sigrok-cli: its PS/2 decoder shows the make code 1C the
# keyboard sent; every frame on the lines (make 1C, break F0 1C) is also
# checked bit by bit here, start bit, odd parity and stop bit included.
set -u
boardsim=$1
skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v sigrok-cli >/dev/null || skip "sigrok-cli is not installed (scripts/setup.sh installs it)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'wait 4s\ntype "a"\nwait 100ms\n' >"$work/key.scn"
"$boardsim" --script "$work/key.scn" --vcd "$work/ps2.vcd" --probe PS2_CLK --probe PS2_DATA 2>"$work/err" ||
  { cat "$work/err"; echo "FAILED: boardsim"; exit 1; }

# 1 us samples are plenty for a 10-16.7 kHz PS/2 clock.
sigrok-cli -I vcd:downsample=1000 -i "$work/ps2.vcd" -P ps2:clk=PS2_CLK:data=PS2_DATA -A ps2=word >"$work/words" 2>&1
cat "$work/words"
first=$(sed -n 's/^ps2-1: Data: \([0-9a-f][0-9a-f]\)$/\1/p' "$work/words" | head -n 1)
if [ "$first" != "1c" ]; then
  echo "FAILED: sigrok's PS/2 decoder does not show the make code 1c of \"a\" first (got \"$first\")"
  exit 1
fi
# This decoder version takes the next frame's start edge as a twelfth bit, so
# frames sent back to back (the break code F0 1C) are checked here instead.
python3 - "$work/ps2.vcd" <<'PY' || exit 1
import sys
ids, t, clk, dat, edges = {}, 0, 1, 1, []
for line in open(sys.argv[1]):
    w = line.split()
    if w[:2] == ["$var", "wire"]:
        ids[w[3]] = w[4]
    elif line.startswith("#"):
        t = int(line[1:])
    elif len(line.strip()) >= 2 and line[0] in "01" and line.strip()[1:] in ids:
        name, level = ids[line.strip()[1:]], int(line[0])
        if name == "PS2_DATA":
            dat = level
        else:
            if clk == 1 and level == 0:
                edges.append(dat)
            clk = level
frames = [edges[i:i + 11] for i in range(0, len(edges), 11)]
words = []
for f in frames:
    if len(f) != 11 or f[0] != 0 or f[10] != 1 or (sum(f[1:9]) + f[9]) % 2 != 1:
        print("FAILED: a malformed frame on the PS/2 lines:", f)
        sys.exit(1)
    words.append(sum(b << i for i, b in enumerate(f[1:9])))
print("frames on the lines:", " ".join("%02X" % w for w in words))
if words != [0x1C, 0xF0, 0x1C]:
    print("FAILED: expected 1C F0 1C for the key \"a\"")
    sys.exit(1)
PY
echo "PASSED: the PS/2 exchange of \"a\" in the recording"
