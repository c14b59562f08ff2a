#!/usr/bin/env python3
"""Every kind of text through two builds of rewrap: the same bytes at every width.

    scripts/same_output.py OLD_BINARY NEW_BINARY [TEXTS_PER_KIND] [--kinds K,K,...]

Generates random texts of each kind: DOS text in ASCII and in bytes (CR LF and CR ends, code page 437
letters, tabs, lone LFs, a Ctrl-Z with bytes behind it), DOS text in UTF-8, Unix text with
LF and with CR LF ends in ASCII, with accents throughout, with combining marks, in CJK and
emoji, with invalid bytes, tabs, indents, quote marks, comment leaders, list items and
header fields. Each goes through both binaries as a filter at every width from 1 to 255,
with and without /B, and again with /U or /D where they change the reading; then one text
of each kind past the 256 KiB buffer at every seventh width. Reports each run whose output
or exit status differs, and exits 1 when one does."""
import concurrent.futures
import os
import random
import subprocess
import sys

LATIN = "abcdefghijklmnopqrstuvwxyz"
ACCENTED = "éèêàçôüöñåøßłžšœ"
CJK = "漢字仮名交じり文한국어ひらがなカタカナ中文"
EMOJI = ["\U0001F600", "\U0001F44D\U0001F3FD", "\U0001F468\u200d\U0001F469\u200d\U0001F467",
         "\U0001F1E9\U0001F1EA", "\u2764\ufe0f"]
CLOSING = "。、）」，！？"


def latin_word(r, accents):
    letters = "".join(r.choice(LATIN) for _ in range(r.randint(1, 10)))
    if accents:
        letters = "".join(r.choice(ACCENTED) if r.random() < accents else c for c in letters)
    return letters


def word(r, kind):
    x = r.random()
    if kind == "cjk":
        if x < 0.5:
            return "".join(r.choice(CJK) for _ in range(r.randint(1, 12))) + (
                r.choice(CLOSING) if r.random() < 0.2 else "")
        if x < 0.7:
            return r.choice(EMOJI)
        if x < 0.8:
            return "\u1100\u1161\u11a8"  # Hangul jamo that make one syllable
    if kind == "combining" and x < 0.4:
        return latin_word(r, 0) + "\u0301" + ("\u0323" if r.random() < 0.3 else "")
    return latin_word(r, {"accents": 0.3, "utf8": 0.05}.get(kind, 0))


LEADS = ["", "", "", "", "  ", "\t", "> ", ">> ", "# ", "// ", "; ", "-- ", "- ", "* ", "1. ",
         "  - ", "--option  ", "From: ", "Subject: ", "    "]


def line(r, kind):
    n = r.choice([0, 0, 3, 20, 60, 77, 78, 79, 120, 200, 254, 255, 256, 300, 700, 1500])
    out = r.choice(LEADS) if kind not in ("bytes",) else ""
    while len(out.encode()) < n:
        x = r.random()
        if x < 0.04:
            out += "\t" * r.randint(1, 12)
        elif x < 0.06:
            out += " " * r.randint(2, 40)
        else:
            out += word(r, kind) + r.choice([" ", " ", " ", ". ", "! ", ": ", ", ", "? "])
    return out.encode()


def bytes_line(r):
    data = bytearray(line(r, "bytes"))
    for i in range(len(data)):
        if r.random() < 0.03:
            data[i] = r.choice([0x80, 0x84, 0x94, 0x81, 0xe1, 0xc8, 0xdb, 0xb0, 0xff, 0x0a])
    return bytes(data)


def broken(r, data):
    data = bytearray(data)
    for _ in range(r.randint(1, 4)):
        if data:
            data[r.randrange(len(data))] = r.choice([0x80, 0xc3, 0xe6, 0xf0, 0xff, 0x1a, 0x0d])
    return bytes(data)


def text(r, kind, lines):
    if kind == "dos-bytes":
        end = r.choice([b"\r\n", b"\r"])
        body = end.join(bytes_line(r) for _ in range(lines)) + end
        if r.random() < 0.3:
            body += b"\x1a" + bytes_line(r) + b"\n\xc3\xa4\n"
        return body
    if kind == "dos-ascii":
        end = r.choice([b"\r\n", b"\r\n", b"\r"])
        return end.join(line(r, "ascii") for _ in range(lines)) + end
    if kind == "dos-utf8":
        return b"\r\n".join(line(r, r.choice(["accents", "cjk", "utf8"])) for _ in range(lines)) + b"\r\n"
    measure = {"unix-ascii": "ascii", "unix-crlf": "ascii", "unix-accents": "accents",
               "unix-combining": "combining", "unix-cjk": "cjk", "unix-broken": "utf8"}[kind]
    end = b"\r\n" if kind == "unix-crlf" else b"\n"
    body = end.join(line(r, measure) for _ in range(lines)) + end
    if kind == "unix-broken":
        body = broken(r, body)
    if kind == "unix-crlf" and r.random() < 0.5:
        body = body.replace(b"\r\n", b"\n", r.randint(1, 5))  # mixed ends
    return body


KINDS = ["dos-ascii", "dos-bytes", "dos-utf8", "unix-ascii", "unix-crlf", "unix-accents", "unix-combining",
         "unix-cjk", "unix-broken"]
SWITCHES = {"dos-ascii": [[], ["/D"]], "dos-bytes": [[], ["/D"]], "dos-utf8": [[], ["/U"]], "unix-crlf": [[], ["/U"]]}


def reflowed(binary, data, switches):
    done = subprocess.run([binary, "-"] + switches, input=data, capture_output=True)
    return done.returncode, done.stdout


def compare(job):
    old, new, name, data, widths = job
    kind = name.split(" ")[0]
    differences = []
    for width in widths:
        for blank in ([], ["/B"]):
            for forced in SWITCHES.get(kind, [[]]):
                switches = ["/C=%d" % width] + blank + forced
                if reflowed(old, data, switches) != reflowed(new, data, switches):
                    differences.append("%s %s: the outputs differ" % (name, " ".join(switches)))
    return len(widths) * 2 * len(SWITCHES.get(kind, [[]])), differences


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--kinds")]
    kinds = KINDS
    for a in sys.argv[1:]:
        if a.startswith("--kinds="):
            kinds = a.split("=", 1)[1].split(",")
    old, new = args[0], args[1]
    count = int(args[2]) if len(args) > 2 else 4
    r = random.Random(78)
    jobs = []
    for kind in kinds:
        for i in range(count):
            jobs.append((old, new, "%s text %d" % (kind, i), text(r, kind, r.randint(1, 40)),
                         range(1, 256)))
        big = text(r, kind, 2500)
        while len(big) < 300 * 1024:
            big += text(r, kind, 500)
        jobs.append((old, new, "%s past the buffer" % kind, big, range(1, 256, 7)))
    runs = 0
    differences = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(2, (os.cpu_count() or 4) // 2)) as pool:
        for n, found in pool.map(compare, jobs):
            runs += n
            differences += len(found)
            for f in found[:5]:
                print(f)
    print("%d runs over %d kinds: %d differ" % (runs, len(kinds), differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
