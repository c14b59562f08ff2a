#!/usr/bin/env python3
"""The layout report: rewrap's filter, fmt and par over a folder of real texts at widths
40, 60, 72 and 78, and per tool what a reader notices. Usage:
layout_report.py REWRAP CORPUS_DIR [--widths 40,60,72,78]"""

import difflib
import os
import re
import subprocess
import sys
import unicodedata

PREFIX_CHARS = ">#;/"
SENTENCE_END = ".!?:"
ITEM = re.compile(r"^\s*([-*+\u2022]|\d+[.)])\s")


def columns(text):
    col = 0
    for c in text:
        if c == "\t":
            col = (col // 8 + 1) * 8
        elif unicodedata.combining(c) or c in "\u200b\u200d":
            continue
        elif unicodedata.east_asian_width(c) in "WF":
            col += 2
        else:
            col += 1
    return col


def is_wide(c):
    return unicodedata.east_asian_width(c) in "WF"


def indent(line):
    return columns(line[: len(line) - len(line.lstrip(" \t"))])


ITEM_TEXT = re.compile(r"^\s*([-*+\u2022]|\d+[.)])\s+(?=\S)")
OPTION = re.compile(r"^(\s*-{1,2}[A-Za-z0-9][^\t]*?)(\t|  +)(?=\S)")


def text_column(line):
    """Where a line's text goes on: behind a list item's mark or an option's words."""
    for pattern in (ITEM_TEXT, OPTION):
        found = pattern.match(line)
        if found:
            return columns(line[: found.end()])
    return indent(line)


def quoted(line):
    return line.lstrip(" \t").startswith(">")


def bare(word):
    return "".join(c for c in word if c not in PREFIX_CHARS)


def words(text):
    """The words, each with its line and whether it starts the line; prefix marks go."""
    out = []
    for n, line in enumerate(text.split("\n")):
        first = True
        for w in line.split():
            w = w.strip(PREFIX_CHARS)
            if not w:
                continue
            out.append((w, n, first))
            first = False
    return out


def run(tool, text, width, rewrap):
    commands = {
        "rewrap": [rewrap, "-", "/C=%d" % width],
        "fmt": ["fmt", "-w", str(width)],
        "par": ["par", "w%d" % width],
    }
    done = subprocess.run(commands[tool], input=text.encode(), capture_output=True)
    return done.stdout.decode("utf-8", errors="replace")


def measure(text, out, width):
    """The counts of one output of one text at one width."""
    in_lines = text.rstrip("\n").split("\n")
    out_lines = out.rstrip("\n").split("\n")
    counts = {}
    in_words, out_words = words(text), words(out)
    a = [w for w, _, _ in in_words]
    b = [w for w, _, _ in out_words]
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    # A word cut hard across lines is kept: its parts are all there.
    kept = 0
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal" or (op == "replace" and bare("".join(a[i1:i2])) == bare("".join(b[j1:j2]))):
            kept += i2 - i1
    counts["words lost"] = len(a) - kept
    counts["over width"] = sum(1 for l in out_lines if columns(l) > width)
    where, back = {}, {}
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            where[block.a + k] = block.b + k
            back[block.b + k] = block.a + k
    # A line at column 0 made from the middle of an indented input line.
    counts["col 0 in indent"] = sum(
        1
        for k, (_, n, first) in enumerate(out_words)
        if first and k in back and not in_words[back[k]][2]
        and indent(in_lines[in_words[back[k]][1]]) > 0 and indent(out_lines[n]) == 0
    )
    # A line that starts with a quoted line's word but has no quote mark itself.
    lost = 0
    for k, (_, n, first) in enumerate(out_words):
        if first and k in back and quoted(in_lines[in_words[back[k]][1]]) and not quoted(out_lines[n]):
            lost += 1
    counts["lost >"] = lost
    inside = re.compile(r"[^\s>]\s+>+\s")
    counts["> inside"] = max(
        0, sum(1 for l in out_lines if inside.search(l)) - sum(1 for l in in_lines if inside.search(l))
    )
    # A line indented 4 columns deeper than where the text of the one before goes on,
    # whose first word no longer starts a line.
    first_word = {}
    for k, (_, n, first) in enumerate(in_words):
        if first:
            first_word[n] = k
    deeper = 0
    for n in range(1, len(in_lines)):
        prev, line = in_lines[n - 1], in_lines[n]
        if prev.strip() and line.strip() and indent(line) >= text_column(prev) + 4 and n in first_word:
            k = first_word[n]
            if k in where and not out_words[where[k]][2]:
                deeper += 1
    counts["carried deeper"] = deeper
    # A short line ending a sentence inside a paragraph: the next line's first word would
    # have fitted behind it.
    stubs = 0
    for line, nxt in zip(out_lines, out_lines[1:]):
        text_line, next_text = line.rstrip(), nxt.strip()
        if not text_line.strip() or not next_text or text_line[-1] not in SENTENCE_END:
            continue
        if indent(nxt) != indent(line) or ITEM.match(nxt) or quoted(nxt) != quoted(line):
            continue
        if columns(text_line) + 1 + columns(next_text.split()[0]) <= width:
            stubs += 1
    counts["sentence stubs"] = stubs
    fits = max(columns(l) for l in in_lines) <= width
    counts["fit, changed"] = 1 if fits and out != text else 0

    def wide_blanks(t):
        return sum(1 for i in range(1, len(t) - 1) if t[i] == " " and is_wide(t[i - 1]) and is_wide(t[i + 1]))

    counts["blank between wide"] = max(0, wide_blanks(out) - wide_blanks(text))
    return counts


def main():
    rewrap, corpus = sys.argv[1], sys.argv[2]
    widths = [40, 60, 72, 78]
    if "--widths" in sys.argv:
        widths = [int(w) for w in sys.argv[sys.argv.index("--widths") + 1].split(",")]
    texts = {}
    for name in sorted(os.listdir(corpus)):
        with open(os.path.join(corpus, name), encoding="utf-8", errors="replace") as f:
            texts[name] = f.read()
    # The texts as they are, for the counts they have themselves.
    tools = ["input", "rewrap", "fmt", "par"]
    totals = {}
    per_width = {}
    for tool in tools:
        for width in widths:
            for name, text in texts.items():
                out = text if tool == "input" else run(tool, text, width, rewrap)
                counts = measure(text, out, width)
                for key, value in counts.items():
                    totals.setdefault(tool, {}).setdefault(key, 0)
                    totals[tool][key] += value
                    per_width.setdefault((tool, width), {}).setdefault(key, 0)
                    per_width[(tool, width)][key] += value
    keys = list(next(iter(totals.values())).keys())
    total_words = sum(len(words(t)) for t in texts.values()) * len(widths)
    print("%d texts at widths %s; %d words in all" % (len(texts), widths, total_words))
    print("| tool | " + " | ".join(keys) + " |")
    print("|---|" + "---:|" * len(keys))
    for tool in tools:
        print("| %s | " % tool + " | ".join("{:,}".format(totals[tool][k]) for k in keys) + " |")
    print()
    print("| tool, width | " + " | ".join(keys) + " |")
    print("|---|" + "---:|" * len(keys))
    for tool in tools:
        for width in widths:
            row = per_width[(tool, width)]
            print("| %s %d | " % (tool, width) + " | ".join("{:,}".format(row[k]) for k in keys) + " |")


if __name__ == "__main__":
    main()
