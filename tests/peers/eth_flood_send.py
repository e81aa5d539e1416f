#!/usr/bin/env python3
"""Floods an interface with Ethernet frames as fast as the kernel takes them.

Usage: eth_flood_send.py IFNAME COUNT SIZE DST_MAC
Each frame: DST_MAC, the interface's own address, EtherType 0x88B5 (local
experimental, so nothing on the board answers it) and a counter; SIZE bytes
without the FCS. Prints how many were sent and how long it took.
"""
import socket
import struct
import sys
import time


def main():
    ifname, count, size, dst = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    s.bind((ifname, 0))
    src = s.getsockname()[4]
    head = bytes.fromhex(dst.replace(":", "")) + src + struct.pack("!H", 0x88B5)
    pad = bytes(size - len(head) - 4)
    sent = refused = 0
    start = time.monotonic()
    for i in range(count):
        try:
            s.send(head + struct.pack("!I", i) + pad)
            sent += 1
        except OSError:  # the device's queue is full: the kernel drops it
            refused += 1
    took = time.monotonic() - start
    print(f"sent {sent} frames of {size} bytes in {took:.2f} s ({sent / took:.0f} a second), {refused} refused")


if __name__ == "__main__":
    main()
