#!/usr/bin/env python3
"""A free run with the live LCD view on a terminal, ended by the q key, by
SIGINT and by SIGTERM: each time boardsim exits, the state folder holds the
backup domain, and the terminal is back in the mode it was in before."""
import os
import select
import signal
import sys
import tempfile
import termios
import threading
import time

boardsim = sys.argv[1]


def drain(fd, stop):
    while not stop.is_set():
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def run(how):
    state = tempfile.mkdtemp(prefix="free-run-")
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.execv(boardsim, [boardsim, "--lcd", "term", "--state", state])
    stop = threading.Event()
    reader = threading.Thread(target=drain, args=(master, stop), daemon=True)
    reader.start()
    # Until boardsim has the terminal in raw mode (its live view reads keys).
    deadline = time.monotonic() + 20
    while termios.tcgetattr(slave)[3] & termios.ICANON:
        if time.monotonic() > deadline:
            return f"{how}: the terminal never went into raw mode"
        time.sleep(0.05)
    if how == "q":
        os.write(master, b"q")
    else:
        os.kill(pid, getattr(signal, how))
    deadline = time.monotonic() + 20
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            return f"{how}: boardsim did not end"
        time.sleep(0.05)
    stop.set()
    after = termios.tcgetattr(slave)
    os.close(master)
    os.close(slave)
    problems = []
    if after != before:
        problems.append("the terminal was left in another mode")
    if not os.path.exists(os.path.join(state, "backup-domain.txt")):
        problems.append("the state folder has no backup-domain.txt")
    return f"{how}: " + "; ".join(problems) if problems else None


failures = [f for f in (run(how) for how in ("q", "SIGINT", "SIGTERM")) if f]
for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
