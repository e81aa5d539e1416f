#!/usr/bin/env python3
"""Plain boardsim (no --lcd) from a terminal shows the live view: the framed
LCD and the indicator row; with its output piped it draws nothing; started
in the background of an interactive shell (tmux) it runs to its end with one
line saying how to see the board, instead of being stopped for the terminal."""
import os
import shutil
import subprocess
import tempfile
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
if shutil.which("tmux"):
    sock = tempfile.mktemp(prefix="plain-run-tmux.")
    tmux = lambda *a: subprocess.run(["tmux", "-S", sock, *a], capture_output=True, text=True).stdout
    try:
        tmux("new-session", "-d", "-s", "bg", "-x", "120", "-y", "30", "env PS1='$ ' bash --norc --noprofile -i")
        time.sleep(0.5)
        tmux("send-keys", "-t", "bg", f"{boardsim} --run-for 2s & sleep 0.1; echo started", "Enter")
        until = time.time() + 60
        pane = ""
        while time.time() < until and "Done" not in pane and "Stopped" not in pane:
            time.sleep(0.2)
            tmux("send-keys", "-t", "bg", "", "Enter")  # the shell reports finished jobs at its next prompt
            pane = tmux("capture-pane", "-p", "-t", "bg")
        check("boardsim: running without a view (--lcd term shows the LCD" in pane and "Done" in pane and
              "failures: none" in pane, "in the background: one line on how to see the board, then its end", pane)
    finally:
        tmux("kill-server")
else:
    print("tmux is not installed: the background case is not checked (scripts/setup.sh installs it)")
print("PASSED" if not failed else f"{failed} check(s) failed")
sys.exit(1 if failed else 0)
