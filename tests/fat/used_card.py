#!/usr/bin/env python3
"""A used FAT32 card for the peer tests, made without writing its data.

  used_card.py fill IMAGE USED [--hint current|unknown]
      IMAGE holds an MBR partition from 1 MiB formatted by mkfs.fat -F 32.
      Clusters from 3 on are given to files FILLnnnn.BIN in the root
      directory (each under 4 GiB) until the first free cluster starts at
      byte USED of the card (e.g. 4.5G, 1.5G, 1073741824). The files' data
      stays a hole: only the FATs, the root directory and FSInfo are
      written. FSInfo gets the true free count and, with --hint current
      (the default), the first free cluster as its next-free hint, as a
      system that keeps FSInfo leaves it; --hint unknown leaves the search
      to start at the beginning.
  used_card.py first-free IMAGE
      Prints the byte position on the card of the lowest free cluster and
      FSInfo's next-free hint.
  used_card.py extract IMAGE PART
      Copies the partition into PART, holes kept (fsck.fat takes no offset).
"""
import array
import os
import struct
import sys

PART_START = 2048 * 512


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


class Volume:
    def __init__(self, f):
        self.f = f
        f.seek(PART_START)
        bs = f.read(512)
        (self.bps, self.spc, self.reserved, self.nfats) = struct.unpack_from("<HBHB", bs, 11)
        total = struct.unpack_from("<I", bs, 32)[0]
        self.fatsz = struct.unpack_from("<I", bs, 36)[0]
        self.root = struct.unpack_from("<I", bs, 44)[0]
        self.fsinfo = struct.unpack_from("<H", bs, 48)[0]
        if self.bps != 512 or self.fatsz == 0 or struct.unpack_from("<H", bs, 22)[0] != 0:
            sys.exit("used_card.py: not a FAT32 volume at 1 MiB")
        self.fat = PART_START + self.reserved * 512
        self.data = self.fat + self.nfats * self.fatsz * 512
        self.clsize = self.spc * 512
        self.clusters = min((total - self.reserved - self.nfats * self.fatsz) // self.spc, self.fatsz * 128 - 2)

    def cluster_pos(self, c):
        return self.data + (c - 2) * self.clsize

    def read_fat(self):
        self.f.seek(self.fat)
        fat = array.array("I")
        fat.frombytes(self.f.read(self.fatsz * 512))
        return fat

    def write_fat(self, fat):
        for i in range(self.nfats):
            self.f.seek(self.fat + i * self.fatsz * 512)
            self.f.write(fat.tobytes())

    def fsinfo_pos(self):
        return PART_START + self.fsinfo * 512


def fill(path, used, hint):
    with open(path, "r+b") as f:
        v = Volume(f)
        first_free = max(3, (used - v.data + v.clsize - 1) // v.clsize + 2)
        if first_free > v.clusters:
            sys.exit("used_card.py: the volume ends before %d bytes" % used)
        fat = v.read_fat()
        per_file = (2**32 - 1) // v.clsize
        entries = []
        c = 3
        n = 0
        while c < first_free:
            count = min(per_file, first_free - c)
            chain = array.array("I", range(c + 1, c + count + 1))
            chain[-1] = 0x0FFFFFFF
            fat[c:c + count] = chain
            name = b"FILL%04d" % n + b"BIN"
            entry = struct.pack("<11sBBBHHHHHHHI", name, 0x20, 0, 0, 0, 0x21, 0x21, c >> 16, 0, 0x21, c & 0xFFFF,
                                count * v.clsize)
            entries.append(entry)
            c += count
            n += 1
        v.write_fat(fat)
        f.seek(v.cluster_pos(v.root))
        rootdir = bytearray(f.read(v.clsize))
        slot = 0
        while rootdir[slot * 32] != 0:
            slot += 1
        for e in entries:
            rootdir[slot * 32:slot * 32 + 32] = e
            slot += 1
        f.seek(v.cluster_pos(v.root))
        f.write(rootdir)
        free = sum(1 for x in fat[2:v.clusters + 2] if x & 0x0FFFFFFF == 0)
        for pos in (v.fsinfo_pos(), v.fsinfo_pos() + 6 * 512):
            f.seek(pos + 488)
            f.write(struct.pack("<II", free, first_free if hint == "current" else 0xFFFFFFFF))


def first_free(path):
    with open(path, "rb") as f:
        v = Volume(f)
        fat = v.read_fat()
        f.seek(v.fsinfo_pos() + 492)
        hint = struct.unpack("<I", f.read(4))[0]
        for c in range(2, v.clusters + 2):
            if fat[c] & 0x0FFFFFFF == 0:
                print(v.cluster_pos(c), hint)
                return
        print("full", hint)


def extract(path, part):
    with open(path, "rb") as src, open(part, "wb") as dst:
        size = os.fstat(src.fileno()).st_size
        dst.truncate(size - PART_START)
        pos = PART_START
        while pos < size:
            try:
                data = os.lseek(src.fileno(), pos, os.SEEK_DATA)
            except OSError:
                break
            hole = os.lseek(src.fileno(), data, os.SEEK_HOLE)
            src.seek(data)
            while data < hole:
                chunk = src.read(min(1 << 20, hole - data))
                dst.seek(data - PART_START)
                dst.write(chunk)
                data += len(chunk)
            pos = hole


def main(argv):
    if len(argv) >= 3 and argv[1] == "fill":
        hint = "current"
        if len(argv) == 6 and argv[4] == "--hint" and argv[5] in ("current", "unknown"):
            hint = argv[5]
        elif len(argv) != 4:
            sys.exit(__doc__)
        fill(argv[2], parse_size(argv[3]), hint)
    elif len(argv) == 3 and argv[1] == "first-free":
        first_free(argv[2])
    elif len(argv) == 4 and argv[1] == "extract":
        extract(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
