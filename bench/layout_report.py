#!/usr/bin/env python3
"""The layout report: rewrap's filter, fmt and par over a folder of real texts at widths
40, 60, 72 and 78, and per tool what a reader notices; then whether each format's own
tool reads the output as it read the text (scripts/format_checks.py; the format comes
from the name: .md and .markdown Markdown, .mail mail, .changelog a Debian changelog,
.commit a commit message, .py Python), with a Markdown formatter that wraps prose beside
them on the Markdown texts. Usage:
layout_report.py REWRAP CORPUS_DIR [--widths 40,60,72,78] [--jobs N] [--prettier PATH]"""

import concurrent.futures
import difflib
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache left in the tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import format_checks  # noqa: E402

PREFIX_CHARS = ">#;/"
SENTENCE_END = ".!?:"
ITEM = re.compile(r"^\s*([-*+\u2022]|\d+[.)])\s")


columns = format_checks.columns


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


def run(tool, text, width, paths):
    commands = {
        "rewrap": [paths["rewrap"], "-", "/C=%d" % width],
        "fmt": ["fmt", "-w", str(width)],
        "par": ["par", "w%d" % width],
        "prettier": [paths.get("prettier", ""), "--stdin-filepath", "text.md", "--prose-wrap", "always",
                     "--print-width", str(width)],
    }
    done = subprocess.run(commands[tool], input=text.encode(), capture_output=True)
    return done.stdout.decode("utf-8", errors="replace")


def format_of(name):
    for ending, form in ((".md", "markdown"), (".markdown", "markdown"), (".mail", "mail"),
                         (".changelog", "changelog"), (".commit", "trailers"), (".py", "python")):
        if name.endswith(ending):
            return form
    return None


FORMAT_KEYS = ["markdown", "mail", "changelog", "trailers", "python"]
KIND_NAMES = {"markdown": "Markdown", "mail": "mail", "changelog": "Debian changelogs",
              "trailers": "commit messages", "python": "Python"}
FORMAT_TITLES = {
    "markdown": "Markdown: same HTML",
    "mail": "mail: same header fields",
    "changelog": "changelog: same fields, no warning",
    "trailers": "commit: same trailers",
    "python": "Python: same code and comments",
}


def read_back(name, text, out, width):
    """What the formats' own tools find: whether the text's format reads alike, lines of
    comment text that became code, words made, Hangul words among them, blanks put
    behind U+2010."""
    counts = {}
    form = format_of(name)
    if form:
        faults = format_checks.CHECKS[form](text, out, width)
        counts[form] = (0 if faults else 1, 1)
        if form == "python":
            counts["comment as code"] = sum(1 for f in faults if f.startswith("comment text as code"))
    made = format_checks.made_words(text, out)
    counts["words made"] = len(made)
    counts["of them Hangul"] = sum(1 for w, _, _ in made if any(format_checks.hangul(c) for c in w))
    counts["blank behind U+2010"] = max(
        0, len(format_checks.HYPHEN_BLANK.findall(out)) - len(format_checks.HYPHEN_BLANK.findall(text)))
    return counts


def one_run(job):
    tool, width, name, text, paths = job
    out = text if tool == "input" else run(tool, text, width, paths)
    counts = {} if tool == "prettier" else measure(text, out, width)
    return tool, width, counts, read_back(name, text, out, width)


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
    # Of the lines over the width, a word longer than the width alone on its line (behind
    # its lead), and a line that came as it stands (a code line, a table row, a heading).
    long_lines = [l for l in out_lines if columns(l) > width]
    alone = [l for l in long_lines if len(l[format_checks.LEAD.match(l).end():].split()) == 1]
    kept = set(in_lines)
    counts["over width"] = len(long_lines)
    counts["of them one word"] = len(alone)
    counts["of them kept whole"] = sum(1 for l in long_lines if l in kept) - sum(1 for l in alone if l in kept)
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

    def wide_blanks(t):  # Korean puts blanks between its words; Chinese and Japanese do not
        apart = format_checks.apart
        return sum(1 for i in range(1, len(t) - 1) if t[i] == " " and apart(t[i - 1]) and apart(t[i + 1]))

    counts["blank between wide"] = max(0, wide_blanks(out) - wide_blanks(text))
    return counts


def add(into, counts):
    for key, value in counts.items():
        if isinstance(value, tuple):
            had = into.get(key, (0, 0))
            into[key] = (had[0] + value[0], had[1] + value[1])
        else:
            into[key] = into.get(key, 0) + value


def shown(value):
    if isinstance(value, tuple):
        return "%d of %d" % value
    return "{:,}".format(value)


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


def main():
    rewrap, corpus = sys.argv[1], sys.argv[2]
    widths = [int(w) for w in option("--widths", "40,60,72,78").split(",")]
    jobs = int(option("--jobs", "4"))
    paths = {"rewrap": rewrap}
    if "--prettier" in sys.argv:
        paths["prettier"] = option("--prettier", "")
    texts = {}
    for name in sorted(os.listdir(corpus)):
        with open(os.path.join(corpus, name), encoding="utf-8", errors="replace") as f:
            texts[name] = f.read()
    # The texts as they are, for the counts they have themselves; the Markdown formatter
    # on the Markdown texts alone.
    tools = ["input", "rewrap", "fmt", "par"]
    work = [(tool, width, name, text, paths) for tool in tools for width in widths for name, text in texts.items()]
    if "prettier" in paths:
        tools.append("prettier")
        work += [("prettier", width, name, text, paths) for width in widths
                 for name, text in texts.items() if format_of(name) == "markdown"]
    totals, per_width, formats = {}, {}, {}
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        for tool, width, counts, back in pool.map(one_run, work, chunksize=4):
            add(totals.setdefault(tool, {}), counts)
            add(per_width.setdefault((tool, width), {}), counts)
            add(formats.setdefault(tool, {}), back)
    keys = list(totals["input"].keys())
    total_words = sum(len(words(t)) for t in texts.values()) * len(widths)
    kinds = {}
    for name in texts:
        kinds[format_of(name)] = kinds.get(format_of(name), 0) + 1
    print("%d texts at widths %s; %d words in all; %s" % (
        len(texts), widths, total_words,
        ", ".join("%d %s" % (kinds[k], KIND_NAMES[k]) for k in FORMAT_KEYS if k in kinds)))
    print("| tool | " + " | ".join(keys) + " |")
    print("|---|" + "---:|" * len(keys))
    for tool in tools:
        if tool != "prettier":
            print("| %s | " % tool + " | ".join(shown(totals[tool][k]) for k in keys) + " |")
    print()
    print("| tool, width | " + " | ".join(keys) + " |")
    print("|---|" + "---:|" * len(keys))
    for tool in tools:
        for width in widths:
            if tool != "prettier":
                row = per_width[(tool, width)]
                print("| %s %d | " % (tool, width) + " | ".join(shown(row[k]) for k in keys) + " |")
    print()
    print("Read back by the formats' own tools (runs that read as the text did):")
    columns_shown = [k for k in FORMAT_KEYS if k in kinds] + ["comment as code", "words made", "of them Hangul",
                                                               "blank behind U+2010"]
    print("| tool | " + " | ".join(FORMAT_TITLES.get(k, k) for k in columns_shown) + " |")
    print("|---|" + "---:|" * len(columns_shown))
    for tool in tools:
        row = formats[tool]
        print("| %s | " % tool + " | ".join(shown(row[k]) if k in row else "–" for k in columns_shown) + " |")


if __name__ == "__main__":
    main()
