#!/usr/bin/env bash
# The live LCD view in real terminals (tmux panes), driven as a person does:
# - 80x24, boardcheck-func: single key presses 1 s apart open the
#   board-functions menu, move to "MicroSD карта" and back out (the screen
#   text read from /state.json of the same run); the braille picture in its
#   frame, the indicator row and the key help without a word cut, every line
#   within 80 columns;
# - 80x24, arincloop: with both loop-backs LED 3 blinks in the indicator row,
#   without them it stays lit (the program waits for the first word);
# - 140x45: the half-block picture in its frame;
# - 60x15: one line saying the terminal is too small and what it needs.
set -u
boardsim=$1
. "$(dirname "$0")/peer_lib.sh"
command -v tmux >/dev/null || skip "tmux is not installed (scripts/setup.sh installs it)"

sock=$(mktemp -u /tmp/boardsim-tmux.XXXXXX)
cleanup() { tmux -S "$sock" kill-server 2>/dev/null; rm -f "$sock"; }
trap cleanup EXIT

exec python3 - "$boardsim" "$sock" <<'EOF'
import json, subprocess, sys, time, urllib.request, socket

boardsim, sock = sys.argv[1], sys.argv[2]
failed = 0

def check(ok, what, pane=None):
    global failed
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failed += 1
        if pane is not None:
            print("the pane shows:\n" + pane)
    return ok

def tmux(*args):
    return subprocess.run(["tmux", "-S", sock, *args], capture_output=True, text=True).stdout

def pane(name):
    return tmux("capture-pane", "-p", "-t", name)

def start(name, cols, rows, args):
    # The pane stays after boardsim's run with its exit status.
    tmux("new-session", "-d", "-s", name, "-x", str(cols), "-y", str(rows),
         f"{boardsim} {args} --lcd term --realtime --run-for 200s; echo \"[boardsim ended: $?]\"; exec sleep 600")

def wait_for(what, seconds, fn, name):
    until = time.time() + seconds
    while time.time() < until:
        v = fn()
        if v:
            return v
        if "[boardsim ended" in pane(name):
            break
        time.sleep(0.05)
    check(False, what + f" (waited up to {seconds} s)", pane(name))
    return None

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port

def state(port):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json", timeout=2) as r:
            return json.loads(r.read().decode("utf-8"))
    except OSError:
        return None

def sim_seconds(st):
    return float(st["status"].split("simulated time: ")[1].split(" s")[0]) if st else 0.0

def key(name, k):
    tmux("send-keys", "-t", name, k)
    time.sleep(1.0)  # a person's pace: one key a second

# --- boardcheck-func at 80x24, keys 1 s apart -------------------------------------------------
port = free_port()
start("func", 80, 24, f"boardcheck-func --web {port}")
ready = wait_for("boardcheck-func's main menu after the sampler's first series", 60,
                 lambda: (lambda st: st and st["text"][0] == "1>KVR-BRAVIK-FUNC" and sim_seconds(st) >= 12)(state(port)),
                 "func")
if ready:
    lines = pane("func").split("\n")
    check(lines[0].startswith("\u250c\u2500") and lines[0].endswith("\u2510") and len(lines[0]) == 66 and
          lines[17].startswith("\u2514") and all(l.startswith("\u2502") and l.endswith("\u2502") for l in lines[1:17]),
          "a frame of 66x18 cells around the braille picture", "\n".join(lines))
    check(all(len(l) <= 80 for l in lines), "no line is wider than 80 columns", "\n".join(lines))
    check(lines[18].startswith("LCD ") and lines[19].startswith("LEDs 0"), "the LCD line and the indicator row under it",
          "\n".join(lines))
    help_text = " ".join(l for l in lines[20:22])
    entries = ["[buttons] arrows: UP DOWN LEFT RIGHT", "Enter: SELECT", "Backspace: back", "[ ] - +: encoder",
               "Tab: PS/2 keyboard", "q: quit"]
    check(lines[20].startswith("[buttons]") and all(e in help_text for e in entries) and
          all(any(e in l for l in lines[20:22]) for e in entries),
          "the key help on two lines, each entry whole", "\n".join(lines))
    key("func", "Enter")
    st = state(port)
    check(st["text"][3] == "4 Часы реал. времени" and st["text"][0].startswith("1>") and
          st["text"][0] != "1>KVR-BRAVIK-FUNC", "Enter opens the board-functions menu (" + " | ".join(st["text"]) + ")")
    # A key is a 600 ms press and a 600 ms release (a pass of this menu lasts up to
    # 310 ms): keys a second apart queue and each is taken a little later.
    for row in range(1, 6):
        key("func", "Down")
        st = wait_for(f"Down {row}: the marker on row {row}", 3,
                      lambda: (lambda st: st if st and st["text"][row].startswith(f"{row + 1}>") else None)(state(port)),
                      "func") or state(port)
        check(st["text"][row].startswith(f"{row + 1}>"), f"Down {row}: the marker on row {row} ({st['text'][row]})")
    check(st["text"][5] == "6>MicroSD карта", "five Downs reach \"6>MicroSD карта\" (" + st["text"][5] + ")")
    key("func", "BSpace")
    st = wait_for("Backspace: the main menu", 3,
                  lambda: (lambda st: st if st and st["text"][0] == "1>KVR-BRAVIK-FUNC" else None)(state(port)),
                  "func") or state(port)
    check(st["text"][0] == "1>KVR-BRAVIK-FUNC", "Backspace goes back to the main menu (" + st["text"][0] + ")")

# --- arincloop: LED 3 blinks with both loop-backs, stays lit without ----------------------------
def led3(name):
    row = next((l for l in pane(name).split("\n") if l.startswith("LEDs ")), "")
    return row[row.find(" 3") + 2: row.find(" 3") + 3] if " 3" in row else None

start("loop", 80, 24, "arincloop --loopback arinc3 --loopback arinc4")
start("noloop", 80, 24, "arincloop")
time.sleep(3)
seen = {led3("loop") for _ in range(10) if not time.sleep(0.2)}
check(seen == {"\u25d0"}, f"with both loop-backs LED 3 shows \u25d0 (blinking) at every look: {sorted(seen)}", pane("loop"))
seen = {led3("noloop") for _ in range(5) if not time.sleep(0.2)}
check(seen == {"\u25cf"}, f"without them LED 3 stays lit (\u25cf): {sorted(seen)}", pane("noloop"))

# --- 140x45: half blocks in the frame ---------------------------------------------------------
start("wide", 140, 45, "boardcheck")
def half_blocks():
    lines = pane("wide").split("\n")
    pic = [l.ljust(129)[1:129] for l in lines[1:33]]
    return (lines[0].startswith("\u250c") and len(lines[0]) == 130 and lines[18 + 16].startswith("LCD ") and
            all(set(p) <= set(" \u2580\u2584\u2588") for p in pic) and any(c != " " for p in pic for c in p))
wait_for("the half-block picture, 128 cells a line in a 130-cell frame, at 140x45", 20, half_blocks, "wide")

# --- 60x15: too small -------------------------------------------------------------------------
start("small", 60, 15, "boardcheck")
shown = wait_for("the too-small line at 60x15", 10,
                 lambda: pane("small").strip() == "terminal too small (need 80x24)", "small")
if shown:
    time.sleep(1.5)
    check(pane("small").strip() == "terminal too small (need 80x24)", "and nothing else, a while later", pane("small"))

print("PASSED: the live view as a person uses it" if not failed else f"{failed} check(s) failed")
sys.exit(1 if failed else 0)
EOF
