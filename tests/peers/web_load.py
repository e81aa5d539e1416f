#!/usr/bin/env python3
"""boardsim --web against clients that send what no page would, on loopback.

Each case is refused or dropped with a line on stderr saying why, and the
run goes on: bad UTF-8 in a message, a message cut inside a character by
the log's quoting, a 10 MB message, 500 WebSockets at once while GET /
answers, a slowloris that never ends its request, a WebSocket that answers
no ping, a request with two Host headers. RSS stays bounded and the closing
status line shows a run without resets. Bounded: about 40 s, loopback only.
"""
import base64
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

BOARDSIM = sys.argv[1]
RSS_LIMIT_MB = 200
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT = free_port()
HOST = f"127.0.0.1:{PORT}"


def connect(timeout=10):
    return socket.create_connection(("127.0.0.1", PORT), timeout=timeout)


def read_response(s):
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    return data


def get(path, headers=None, timeout=10):
    headers = headers if headers is not None else [f"Host: {HOST}"]
    with connect(timeout) as s:
        s.sendall((f"GET {path} HTTP/1.1\r\n" + "".join(h + "\r\n" for h in headers) + "\r\n").encode())
        return read_response(s)


def status_code(response):
    m = re.match(rb"HTTP/1\.[01] (\d+)", response)
    return int(m.group(1)) if m else None


def ws_handshake(s):
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall((f"GET /ws HTTP/1.1\r\nHost: {HOST}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())


def read_head(s):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(1)
        if not chunk:
            break
        head += chunk
    return head


def ws_open():
    s = connect()
    ws_handshake(s)
    head = read_head(s)
    return s, status_code(head)


def ws_frame(payload, opcode=1):
    mask = os.urandom(4)
    n = len(payload)
    if n < 126:
        head = struct.pack("!BB", 0x80 | opcode, 0x80 | n)
    elif n < 65536:
        head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, n)
    else:
        head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def ws_frame_fast(payload, opcode=1):
    # Masked with zeros: the same frame on the wire, without masking 10 MB in Python.
    n = len(payload)
    return struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n) + b"\0\0\0\0" + payload


def ws_read(s, timeout):
    """Frames from the server until a close frame or the timeout: [(opcode, payload)]."""
    s.settimeout(timeout)
    frames, buf = [], b""
    end = time.time() + timeout
    try:
        while time.time() < end:
            while len(buf) >= 2:
                op, n = buf[0] & 0x0F, buf[1] & 0x7F
                at = 2
                if n == 126:
                    if len(buf) < 4:
                        break
                    n, at = struct.unpack("!H", buf[2:4])[0], 4
                elif n == 127:
                    if len(buf) < 10:
                        break
                    n, at = struct.unpack("!Q", buf[2:10])[0], 10
                if len(buf) < at + n:
                    break
                frames.append((op, buf[at:at + n]))
                buf = buf[at + n:]
                if op == 8:
                    return frames
            chunk = s.recv(65536)
            if not chunk:
                frames.append((None, b""))  # the server closed the connection
                return frames
            buf += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    return frames


def close_code(frames):
    for op, payload in frames:
        if op == 8 and len(payload) >= 2:
            return struct.unpack("!H", payload[:2])[0]
    return None


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def wait_for_server(proc):
    for _ in range(200):
        if proc.poll() is not None:
            return False
        try:
            if status_code(get("/", timeout=2)) == 200:
                return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def main():
    err = tempfile.TemporaryFile()
    proc = subprocess.Popen([BOARDSIM, "--web", str(PORT)], stdout=subprocess.DEVNULL, stderr=err)
    rss_max = 0.0
    try:
        check(wait_for_server(proc), "the page answers once boardsim runs")

        # Bad UTF-8 inside a JSON string: dropped before the message handler, WebSocket closed (1007).
        s, code = ws_open()
        s.sendall(ws_frame(b'{"t":"\xff"}'))
        check(close_code(ws_read(s, 5)) == 1007, "a message that is not UTF-8 closes its WebSocket with 1007")
        s.close()

        # 79 bytes, then a two-byte character: the "dropped" line quotes it whole (a character is never cut); the
        # page hears why.
        s, code = ws_open()
        s.sendall(ws_frame(("x" * 79 + "é").encode()))
        logs = [p for op, p in ws_read(s, 3) if op == 1 and b'"t":"log"' in p]
        check(any(b"not a JSON object" in p for p in logs), "79 x and an e-acute: the page is told why it was dropped")
        s.close()

        # A 10 MB type message: refused by its length, WebSocket closed (1009), memory given back.
        s, code = ws_open()
        big = b'{"t":"type","text":"' + b"a" * (10 * 1024 * 1024) + b'"}'
        try:
            s.sendall(ws_frame_fast(big))
        except (BrokenPipeError, ConnectionResetError):
            pass
        check(close_code(ws_read(s, 10)) == 1009, "a 10 MB message closes its WebSocket with 1009")
        s.close()
        rss_max = max(rss_max, rss_mb(proc.pid))

        # 500 WebSockets at once: some are taken, the rest refused, and the page still answers.
        socks, unconnected = [], 0
        for _ in range(500):
            try:
                c = connect(timeout=2)
                ws_handshake(c)
                socks.append(c)
            except OSError:
                unconnected += 1
        check(unconnected == 0, f"500 connections are accepted ({unconnected} timed out)")
        codes = []
        deadline = time.time() + 15  # for all of them: a server that takes more hangs no one
        for c in socks:
            c.settimeout(max(0.01, deadline - time.time()))
            try:
                codes.append(status_code(read_head(c)))
            except OSError:
                codes.append(None)
        taken, refused = codes.count(101), codes.count(503)
        check(1 <= taken <= 16 and taken + refused == len(socks) == 500, f"of 500 WebSockets {taken} taken, {refused} refused with 503")
        t0 = time.time()
        try:
            page = get("/", timeout=10)
        except OSError:
            page = b""
        took = time.time() - t0
        check(status_code(page) == 200 and b"<html" in page.lower(),
              f"GET / answers while {taken} WebSockets are open ({took:.2f} s)")
        rss_max = max(rss_max, rss_mb(proc.pid))
        for c in socks:
            c.close()

        # A page that answers no ping is closed; a slowloris is cut off; the page answers meanwhile.
        quiet, code = ws_open()
        slow = []
        for _ in range(40):
            c = connect()
            c.sendall(b"GET / HTTP/1.1\r\n")
            slow.append(c)
        t0 = time.time()
        cut = [False] * len(slow)
        answered = []
        while time.time() - t0 < 9 and not all(cut):
            for i, c in enumerate(slow):
                if cut[i]:
                    continue
                try:
                    c.sendall(b"X")
                    c.settimeout(0.01)
                    if c.recv(4096) == b"":
                        cut[i] = True
                except socket.timeout:
                    pass
                except OSError:
                    cut[i] = True
            t1 = time.time()
            answered.append(status_code(get("/", timeout=5)) == 200 and time.time() - t1 < 2)
            time.sleep(0.5)
        check(all(answered), f"GET / answers within 2 s while 40 slow clients trickle ({len(answered)} tries)")
        check(all(cut), f"every slow client is cut off within 9 s ({sum(cut)} of {len(slow)})")
        for c in slow:
            c.close()
        frames = ws_read(quiet, 12)
        check(frames and frames[-1][0] in (8, None) and any(op == 9 for op, _ in frames),
              "a WebSocket that answers no ping is closed")
        quiet.close()

        # Two Host headers: refused.
        r = get("/", headers=[f"Host: {HOST}", f"Host: {HOST}"])
        check(status_code(r) == 400, "a request with two Host headers is refused with 400")

        rss_max = max(rss_max, rss_mb(proc.pid))
        check(rss_max < RSS_LIMIT_MB, f"RSS stays under {RSS_LIMIT_MB} MB (at most {rss_max:.0f} MB)")
        state = get("/state.json")
        check(b"resets: none" in state, "the board kept running: /state.json shows no reset")
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    err.seek(0)
    log = err.read().decode("utf-8", "replace")
    print("-- boardsim's stderr:\n" + log[-4000:])
    check(proc.returncode == 0, f"boardsim ends as a run ended with Ctrl-C (exit {proc.returncode})")
    m = re.search(r"simulated time: ([0-9.]+) s; resets: none", log)
    check(m is not None and float(m.group(1)) > 5, "the status line shows the run went on without a reset")
    for pattern in [r"dropped a message from a page: not UTF-8 text \(byte 7 of 9 is 0xFF\); its WebSocket closed",
                    r"dropped a message from a page: not a JSON object: \"x{79}é\"",
                    r"dropped a message from a page: 10485782 bytes, longer than any message a page sends \(65536\)",
                    r"refused a WebSocket: 16 pages are open already; close one",
                    r"refused a request: 2 Host headers"]:
        lines = [line for line in log.splitlines() if re.search(pattern, line)]
        check(len(lines) >= 1 and all(line.startswith("boardsim: web: ") for line in lines), "stderr: " + pattern)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
