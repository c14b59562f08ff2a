#!/usr/bin/env python3
"""Whether a re-wrapped text still reads as its input did, asked of each format's own
tool: Markdown rendered by cmark-gfm, mail headers parsed by Python's email, a Debian
changelog by dpkg-parsechangelog, trailers by git interpret-trailers, Python by its own
parser and tokenizer; and the words, in every text, Korean included. Each check gives the
faults it finds, each with the output line that shows it. Used by the layout cases in
tests/e2e/layout/ and by bench/layout_report.py. Usage:
format_checks.py --width N INPUT OUTPUT CHECK...   (CHECK: general words markdown mail
changelog trailers python); prints the faults, exits 1 when there are any, 2 when a tool
is missing."""

import ast
import difflib
import email
import email.policy
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import tokenize
import unicodedata


class MissingTool(Exception):
    pass


def tool(name):
    if shutil.which(name) is None:
        raise MissingTool("%s is not installed (scripts/setup.sh installs it)" % name)
    return name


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


def lines_of(text):
    return text.rstrip("\n").split("\n") if text else []


def collapsed(text):
    return " ".join(text.split())


def difference(x, y):
    """Where two values first part, with a little of what comes before."""
    if x is None or y is None:
        return "%r became %r" % (x and x[:70], y and y[:70])
    at = next((k for k, (c, d) in enumerate(zip(x, y)) if c != d), min(len(x), len(y)))
    start = max(0, at - 30)
    return "%r became %r" % (x[start:at + 40], y[start:at + 40])


# --- words -------------------------------------------------------------------------

def hangul(c):
    o = ord(c)
    return 0xAC00 <= o <= 0xD7A3 or 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F or 0xA960 <= o <= 0xA97F or 0xD7B0 <= o <= 0xD7FF


def apart(c):
    """A wide character that is a word of its own: Chinese and Japanese run without blanks."""
    return unicodedata.east_asian_width(c) in "WF" and not hangul(c)


def words_of_line(line):
    out = []
    for w in line.split():
        w = w.lstrip(">")
        piece = ""
        for c in w:
            if apart(c):
                if piece:
                    out.append(piece)
                out.append(c)
                piece = ""
            else:
                piece += c
        if piece:
            out.append(piece)
    return out


def made_words(before, after):
    """The output's words that no input had, each with its line: a cut word's parts, two
    words glued. A word that ended its line in U+2010 joins the next one whole."""
    had = set()
    sequence = [w for line in lines_of(before) for w in words_of_line(line)]
    had.update(sequence)
    for k in range(len(sequence) - 1):
        joined = sequence[k]
        for nxt in sequence[k + 1:k + 4]:
            if not joined.endswith("\u2010"):
                break
            joined += nxt
            had.add(joined)
    found = []
    for n, line in enumerate(lines_of(after)):
        for w in words_of_line(line):
            if w not in had:
                found.append((w, n, line))
    return found


HYPHEN_BLANK = re.compile("\u2010[ \t]+\\S")


def words(before, after, width):
    faults = ["made word %r in line %d: %r" % (w, n + 1, line) for w, n, line in made_words(before, after)]
    had = len(HYPHEN_BLANK.findall(before))
    for n, line in enumerate(lines_of(after)):
        if HYPHEN_BLANK.search(line):
            had -= 1
            if had < 0:
                faults.append("blank behind U+2010 in line %d: %r" % (n + 1, line))
    return faults


# --- general -----------------------------------------------------------------------

PREFIX_MARKS = ">#;/-"
# A line's indent, prefix and list mark: a word too long for the width stands behind
# them, as a list item's mark is never left alone on a line.
LEAD = re.compile(r"^[ \t]*(?:(?:>[ \t]*)+|(?:#|//|;|--)[ \t]+)?(?:(?:[-*+\u2022]|\d+[.)])[ \t]+)?")


def general(before, after, width):
    """No character lost or added but blanks and prefix marks (a rest repeats its line's
    prefix, a line that takes a rest gives its own up), and no line over the width but
    a single word or a line kept as it came."""
    faults = []
    a = [c for c in before if not c.isspace()]
    b = [c for c in after if not c.isspace()]
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op in ("delete", "replace") and any(c not in PREFIX_MARKS for c in a[i1:i2]):
            faults.append("characters lost: %r" % "".join(a[i1:i2]))
        if op in ("insert", "replace") and any(c not in PREFIX_MARKS for c in b[j1:j2]):
            faults.append("characters added: %r" % "".join(b[j1:j2]))
    kept = set(lines_of(before))
    for n, line in enumerate(lines_of(after)):
        if columns(line) <= width or line in kept:
            continue
        if len(line[LEAD.match(line).end():].split()) > 1:
            faults.append("line %d over the width (%d columns): %r" % (n + 1, columns(line), line))
    return faults


# --- Markdown ----------------------------------------------------------------------

PRE = re.compile(r"(<pre[^>]*>.*?</pre>)", re.S)
BLOCK = re.compile(r" ?(<(?:/?(?:p|h[1-6]|ul|ol|li|blockquote|table|thead|tbody|tr|th|td|pre|div)\b[^>]*|hr ?/?)>) ?")


def html_of(text):
    done = subprocess.run([tool("cmark-gfm"), "-e", "table"], input=text.encode(), capture_output=True)
    html = done.stdout.decode("utf-8", errors="replace")
    # A soft line break and a blank are the same to a reader; code keeps every blank.
    parts = PRE.split(html)
    for k in range(0, len(parts), 2):
        parts[k] = BLOCK.sub(r"\n\1", collapsed(parts[k]))
    return "".join(parts).strip("\n").split("\n")


def short(lines, room=160):
    text = " ".join(lines)
    return text if len(text) <= room else text[:room] + "..."


def markdown(before, after, width):
    a, b = html_of(before), html_of(after)
    faults = []
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if op == "replace":
            faults.append("HTML " + difference(" ".join(a[i1:i2]), " ".join(b[j1:j2])))
        elif op != "equal":
            faults.append("HTML %r became %r" % (short(a[i1:i2]), short(b[j1:j2])))
    return faults


# --- mail --------------------------------------------------------------------------

def mail_fields(text):
    message = email.message_from_string(text, policy=email.policy.compat32)
    fields = [(k, collapsed(v)) for k, v in message.items()]
    return message.get_unixfrom(), fields, [type(d).__name__ for d in message.defects]


def quote_depths(text):
    """The quote depth of every character of the text but blanks and quote marks."""
    out = []
    for n, line in enumerate(lines_of(text)):
        lead = re.match(r"^[ \t]*(?:>[ \t]*)*", line).group(0)
        depth = lead.count(">")
        out.extend((depth, n) for c in line[len(lead):] if not c.isspace() and c != ">")
    return out


def signature(text):
    at = text.find("\n-- \n")
    return None if at < 0 else text[at:]


def mail(before, after, width):
    faults = []
    (from_a, fields_a, defects_a), (from_b, fields_b, defects_b) = mail_fields(before), mail_fields(after)
    if from_a != from_b:
        faults.append("mbox From line %r became %r" % (from_a, from_b))
    for k, (x, y) in enumerate(zip(fields_a + [None] * len(fields_b), fields_b + [None] * len(fields_a))):
        if x != y:
            faults.append("header field %d: %s" % (k + 1, difference(x and ": ".join(x), y and ": ".join(y))))
            break
    if defects_b != defects_a:
        faults.append("parser defects %s, input had %s" % (defects_b, defects_a))
    da, db = quote_depths(before), quote_depths(after)
    out_lines = lines_of(after)
    for (x, _), (y, n) in zip(da, db):
        if x != y:
            faults.append("quote depth %d became %d in line %d: %r" % (x, y, n + 1, out_lines[n]))
            break
    if signature(before) != signature(after):
        faults.append("signature changed: %r" % signature(after))
    return faults


# --- Debian changelog --------------------------------------------------------------

def changelog_fields(text):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "changelog")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        done = subprocess.run([tool("dpkg-parsechangelog"), "-l", path, "--all"], capture_output=True)
    fields, current = [], None
    for line in done.stdout.decode("utf-8", errors="replace").split("\n"):
        if line[:1] in (" ", "\t") and current is not None:
            current[1].append(line)
        elif ":" in line:
            current = (line.split(":", 1)[0], [line.split(":", 1)[1]])
            fields.append(current)
    # The changes are text that is re-wrapped; every other field stays as it was.
    fields = [(k, collapsed(" ".join(v)) if k == "Changes" else "\n".join(v)) for k, v in fields]
    warnings = []
    for line in done.stderr.decode("utf-8", errors="replace").replace(path, "changelog").split("\n"):
        if line.startswith("dpkg-parsechangelog:"):
            warnings.append(line.split(": ", 1)[1])
        elif line.strip() and warnings:
            warnings[-1] += " | " + line.strip()
    return fields, warnings, done.returncode


def changelog(before, after, width):
    faults = []
    (fa, wa, ra), (fb, wb, rb) = changelog_fields(before), changelog_fields(after)
    for x in wb:
        if x not in wa:
            faults.append("dpkg-parsechangelog: " + x)
    if rb != ra:
        faults.append("dpkg-parsechangelog exit %d, input %d" % (rb, ra))
    da, db = dict(fa), dict(fb)
    for key in list(da) + [k for k in db if k not in da]:
        if da.get(key) != db.get(key):
            faults.append("field %s: %s" % (key, difference(da.get(key), db.get(key))))
    return faults


# --- trailers ----------------------------------------------------------------------

def trailer_lines(text):
    done = subprocess.run([tool("git"), "interpret-trailers", "--parse"], input=text.encode(), capture_output=True)
    return [collapsed(l) for l in done.stdout.decode("utf-8", errors="replace").split("\n") if l.strip()]


def trailers(before, after, width):
    a, b = trailer_lines(before), trailer_lines(after)
    if a == b:
        return []
    return ["trailers %r became %r" % ([x for x in a if x not in b], [y for y in b if y not in a] or b)]


# --- Python ------------------------------------------------------------------------

class Strings(ast.NodeTransformer):
    """A string's blanks may be re-laid (a docstring is text); nothing else may change."""

    def visit_Constant(self, node):
        if isinstance(node.value, str):
            return ast.Constant(value=collapsed(node.value))
        return node


def python_parts(text):
    """The tree, the code's tokens with their lines, and the comments' words."""
    tree = ast.dump(Strings().visit(ast.parse(text)))
    code, comment_words = [], []
    skip = (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT, tokenize.ENCODING, tokenize.ENDMARKER)
    for tok in tokenize.generate_tokens(io.StringIO(text).readline):
        if tok.type == tokenize.COMMENT:
            comment_words.extend(tok.string.lstrip("#").split())
        elif tok.type == tokenize.STRING:
            code.append((collapsed(tok.string), tok.start[0]))
        elif tok.type not in skip:
            code.append((tok.string, tok.start[0]))
    return tree, code, comment_words


NAME = re.compile(r"\w+")


def python(before, after, width):
    try:
        tree_a, code_a, comments_a = python_parts(before)
    except (SyntaxError, tokenize.TokenError) as e:
        return ["the input does not parse: %s" % e]
    out_lines = lines_of(after)
    # Words that only the input's comments have, found outside a comment in the output:
    # seen line by line, so that every such line is named even when the output no longer
    # parses.
    elsewhere = {w for t, _ in code_a for w in NAME.findall(t)}
    comment_only = {w for c in comments_a for w in NAME.findall(c) if w not in elsewhere}
    faults, named = [], set()
    for n, line in enumerate(out_lines):
        code_part = line.split("#", 1)[0]
        if any(w in comment_only for w in NAME.findall(code_part)):
            faults.append("comment text as code in line %d: %r" % (n + 1, line))
            named.add(n + 1)
    try:
        tree_b, code_b, comments_b = python_parts(after)
    except (SyntaxError, tokenize.TokenError) as e:
        n = getattr(e, "lineno", None) or (e.args[1][0] if len(e.args) > 1 else 0)
        line = out_lines[n - 1] if 0 < n <= len(out_lines) else ""
        return faults + ["output does not parse (%s) in line %s: %r" % (e.args[0], n, line)]
    # Code that the input did not have, with the line it is on.
    a = [t for t, _ in code_a]
    b = [t for t, _ in code_b]
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        n = code_b[j1][1] if j1 < len(code_b) else len(out_lines)
        if op != "equal" and n not in named:
            line = out_lines[n - 1] if 0 < n <= len(out_lines) else ""
            faults.append("code %r became %r in line %d: %r" % (" ".join(a[i1:i2]), " ".join(b[j1:j2]), n, line))
    if not faults and tree_a != tree_b:
        faults.append("the syntax tree differs")
    if comments_a != comments_b:
        faults.append("comment words differ: %r" % [w for w in comments_a if w not in comments_b][:8])
    return faults


CHECKS = {
    "general": general,
    "words": words,
    "markdown": markdown,
    "mail": mail,
    "changelog": changelog,
    "trailers": trailers,
    "python": python,
}


def main():
    args = sys.argv[1:]
    if len(args) < 5 or args[0] != "--width" or any(c not in CHECKS for c in args[4:]):
        sys.exit(__doc__)
    width = int(args[1])
    with open(args[2], encoding="utf-8") as f:
        before = f.read()
    with open(args[3], encoding="utf-8") as f:
        after = f.read()
    faults = []
    try:
        for name in args[4:]:
            faults.extend("%s: %s" % (name, fault) for fault in CHECKS[name](before, after, width))
    except MissingTool as e:
        print(e)
        sys.exit(2)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
