#!/usr/bin/env python3
"""Plain boardsim (no --lcd) from a terminal shows the live view: the framed
LCD and the indicator row; with its output piped it draws nothing."""
import os
import subprocess
import sys
import time

boardsim = sys.argv[1]
failed = 0


def check(ok, what, shown=""):
    global failed
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        print(shown)
        failed += 1


pid, fd = os.forkpty()
if pid == 0:
    os.execv(boardsim, [boardsim, "--run-for", "2s"])
shown = b""
until = time.time() + 60
while time.time() < until:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    shown += chunk
os.waitpid(pid, 0)
text = shown.decode("utf-8", "replace")
check("\u250c\u2500" in text and "LEDs 0" in text and "[buttons]" in text,
      "from a terminal: the framed LCD, the indicator row and the key help", text[-2000:])
piped = subprocess.run([boardsim, "--run-for", "2s"], capture_output=True, text=True, timeout=60)
check(piped.stdout == "", "piped: nothing drawn", piped.stdout[:500])
print("PASSED" if not failed else f"{failed} check(s) failed")
sys.exit(1 if failed else 0)
