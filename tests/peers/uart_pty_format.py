#!/usr/bin/env python3
"""stty on boardsim's UART1 pseudo-terminal, as a terminal program sets the
line: the far end follows the speed and format set on the device. Typed at
another speed than the board's 115200, the characters reach the board as
garbage: the command typed next at 115200 gets "unknown cmd!" instead of its
answer; at 115200 again the answers are clean. Two stop bits at the far end
still read the board's one-stop-bit text clean, as a real serial port does.
Linux pseudo-terminals keep 8 data bits and no parity whatever a program
sets (the kernel's pty driver), so only the speed and stop bits can change.
Every wait lasts until what it waits for arrives or boardsim's run ends."""
import os
import re
import select
import shutil
import subprocess
import sys
import threading

boardsim = sys.argv[1]


def skip(why):
    print("SKIPPED:", why)
    sys.exit(77)


def fail(why):
    print("FAILED:", why)
    print("boardsim said:\n  " + "\n  ".join(err_lines))
    sys.exit(1)


if os.geteuid() != 0:
    skip("peer tests run as root")
if not shutil.which("stty"):
    skip("stty is not installed (coreutils)")
if not os.path.exists("/dev/ptmx"):
    skip("no /dev/ptmx: this machine cannot create pseudo-terminals")

err_lines = []
err_changed = threading.Condition()
board = subprocess.Popen([boardsim, "--uart1", "pty", "--realtime", "--run-for", "120s"],
                         stderr=subprocess.PIPE, text=True)


def read_stderr():
    for line in board.stderr:
        with err_changed:
            err_lines.append(line.rstrip("\n"))
            err_changed.notify_all()
    with err_changed:
        err_changed.notify_all()


threading.Thread(target=read_stderr, daemon=True).start()


def wait_stderr(pattern, start=0):
    """Index of the first line from `start` on matching `pattern`; fails once boardsim has ended without it."""
    with err_changed:
        while True:
            for i in range(start, len(err_lines)):
                if re.search(pattern, err_lines[i]):
                    return i
            if board.poll() is not None:
                fail(f"boardsim ended without printing /{pattern}/")
            err_changed.wait(0.5)


try:
    path = re.match(r"boardsim: UART1 is on (\S+) ", err_lines[wait_stderr(r"^boardsim: UART1 is on ")]).group(1)
except SystemExit:
    if any("cannot create a pseudo-terminal" in line for line in err_lines):
        skip("boardsim could not create a pseudo-terminal here")
    raise
fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
got = b""


def answer(line, until):
    """Types `line` and reads what the board sends until `until` has arrived (or boardsim ends)."""
    global got
    os.write(fd, line)
    got = b""
    while until not in got:
        if board.poll() is not None:
            fail(f"boardsim ended; after {line!r} the far end read {got!r}")
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            got += os.read(fd, 4096)
    return got


def line_set(args, shown):
    """stty on the device; boardsim reports the far end's new line settings."""
    seen = len(err_lines)
    done = subprocess.run(["stty", "-F", path] + args, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"stty -F {path} {' '.join(args)}: {done.stderr.strip()}")
    wait_stderr(r"^boardsim: UART1's far end now " + re.escape(shown) + ",", seen)


try:
    # The board answers once its start-up (logos) is over.
    if answer(b"connect\n", b">") != b"hello: >":
        fail(f"connect answered {got!r} at the board's own 115200 8N1")
    # Another speed: "help" typed there is garbage to the board, in front of the next command.
    for speed in ("9600", "230400"):
        line_set([speed], speed + " 8N1")
        os.write(fd, b"help")
        # Still at that speed until the four characters are on the line (under 5 ms at 9600): boardsim
        # looks at the device once a simulated millisecond, so six changes of the stop bits it reports
        # take longer than that.
        for stop in ["cstopb", "-cstopb"] * 3:
            line_set([stop], speed + (" 8N2" if stop == "cstopb" else " 8N1"))
        line_set(["115200"], "115200 8N1")
        if answer(b"help\n", b">") != b"unknown cmd!\r\n>":
            fail(f"'help' typed at {speed} baud, then 'help' at 115200: the board answered {got!r}, expected "
                 "'unknown cmd!' (the characters sent at the wrong speed reach it as garbage)")
        if answer(b"help\n", b"\r\n>") != b"help function!\r\n\r\n>":
            fail(f"back at 115200 after {speed}: 'help' answered {got!r}")
        print(f"typed at {speed} baud the board read garbage; at 115200 the answers are clean")
    # Two stop bits at the far end: the receiver checks the first, the text stays clean.
    line_set(["cstopb"], "115200 8N2")
    if answer(b"help\n", b"\r\n>") != b"help function!\r\n\r\n>":
        fail(f"at 115200 8N2 'help' answered {got!r}")
    print("two stop bits at the far end: clean text")
finally:
    board.kill()
    board.wait()
