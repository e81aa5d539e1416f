#!/usr/bin/env python3
"""The main menu's text as --print-lcd prints it and /state.json serves it is
the firmware's own menu strings, byte for byte in UTF-8 (Cyrillic letters as
Cyrillic, Latin as Latin, whatever glyphs they share): at start-up (entries
1-7) and scrolled to the last entry (entries 6-12)."""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

boardsim, source = sys.argv[1], sys.argv[2]
with open(os.path.join(source, "firmware/boardcheck/src/wnd_main.cpp"), encoding="utf-8") as f:
    entries = [m.group(2) for m in re.finditer(r'DEFINE_WE\(WET_BUTTON, 0, (\d+), 0, "([^"]*)"', f.read())]
assert len(entries) == 12, entries
failed = 0


def check(ok, what):
    global failed
    print(("ok: " if ok else "FAILED: ") + what)
    failed += not ok


def expected(first, current, rows=7):
    # Entry n (from 0) is numbered (n + 1) mod 10; the current one is marked with ">".
    return [f"{(first + i + 1) % 10}{'>' if first + i == current else ' '}{entries[first + i]}" for i in range(rows)]


def compare(shown, want, what):
    for row, (s, w) in enumerate(zip(shown, want)):
        check(s.encode("utf-8") == w.encode("utf-8"), f"{what}, row {row}: {s!r} is {w!r}")


work = tempfile.mkdtemp(prefix="menu-text-")
script = os.path.join(work, "menu.scn")
with open(script, "w") as f:
    f.write('wait-lcd 6 "7 Эл.тест RS485" 10s\nwait 500ms\n')
    f.write("press DOWN\nwait 200ms\n" * 11)
out = subprocess.run([boardsim, "--print-lcd", "--script", script], capture_output=True, text=True, timeout=120)
rows = out.stdout.split("\n")[:8]
print("\n".join(rows))
check(out.returncode == 0, "the scenario ran: " + out.stderr.strip())
compare(rows, expected(5, 11), "--print-lcd after 11 DOWNs")

s = socket.socket()
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()
run = subprocess.Popen([boardsim, "--web", str(port), "--run-for", "60s", "--realtime"], stderr=subprocess.PIPE, text=True)
try:
    text = None
    until = time.time() + 30
    while time.time() < until:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json", timeout=2) as r:
                raw = r.read()
            text = json.loads(raw.decode("utf-8"))["text"]
            # The menu is drawn a character at a time: wait until its last row is whole.
            if text[:7] == expected(0, 0):
                break
        except OSError:
            pass
        time.sleep(0.1)
    check(text is not None, "/state.json answers")
    if text:
        print("\n".join(text))
        compare(text, expected(0, 0), "/state.json at start-up")
finally:
    run.terminate()
    run.wait(10)
print("PASSED" if not failed else f"{failed} check(s) failed")
sys.exit(1 if failed else 0)
