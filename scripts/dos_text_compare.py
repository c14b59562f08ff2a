#!/usr/bin/env python3
"""DOS text in bytes through two builds of rewrap: the same bytes at every width.

    scripts/dos_text_compare.py OLD_BINARY NEW_BINARY [TEXTS]

Generates DOS texts of bytes (CR or CR LF line ends, ASCII or code page 437 letters that
are no valid UTF-8, tabs, lone LFs, long lines, runs of short lines, a Ctrl-Z with bytes
behind it), runs both binaries as filters at every width from 1 to 255 with and without
/B (the new one also with /D), and reports each run whose output differs. Exits 1 when one does."""
import random
import subprocess
import sys


def word(r):
    letters = bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(1, 9)))
    if r.random() < 0.3:
        letters += bytes([r.choice([0x80, 0x84, 0x94, 0x81, 0xe1, 0xc8, 0xdb, 0xb0, 0xff])])
    return letters


def line(r):
    n = r.choice([0, 3, 20, 77, 78, 79, 200, 254, 255, 256, 300, 600])
    out = b""
    while len(out) < n:
        x = r.random()
        if x < 0.1:
            out += b"\t" * r.randint(1, 30)
        elif x < 0.13:
            out += b"\n"
        else:
            out += word(r) + r.choice([b" ", b" ", b"  ", b". ", b"! ", b": "])
    return out[:n]


def ascii_line(r):
    return bytes(c if c < 0x80 else 0x61 for c in line(r))


def text(r):
    end = r.choice([b"\r\n", b"\r"])
    # ASCII first, now and then: the first byte above 127 is an invalid one.
    ascii = end.join(ascii_line(r) for _ in range(r.choice([0, 0, 1, 5, 20])))
    body = ascii + b"\xff" + end.join(line(r) for _ in range(r.randint(1, 30))) + end
    if r.random() < 0.3:
        body += b"\x1a" + line(r) + b"\n\xc3\xa4\n"
    return body


def reflowed(binary, data, switches):
    return subprocess.run([binary, "-"] + switches, input=data, capture_output=True, check=True).stdout


def main():
    old, new = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    r = random.Random(437)
    differences = 0
    for i in range(count):
        data = text(r)
        for width in range(1, 256):
            for switches in (["/C=%d" % width], ["/C=%d" % width, "/B"]):
                before = reflowed(old, data, switches)
                # /D forces the reading these texts are taken for anyway.
                for forced in ([], ["/D"]):
                    if reflowed(new, data, switches + forced) != before:
                        differences += 1
                        print("text %d %s: the outputs differ" % (i, " ".join(switches + forced)))
    print("%d texts at every width, with and without /B: %d differences" % (count, differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
