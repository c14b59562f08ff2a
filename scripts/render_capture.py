#!/usr/bin/python3
"""Renders a `tmux capture-pane -p -e` capture to a PNG, cell by cell, in the PC's
sixteen colours; the terminal's own default colours are drawn as a dark theme."""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]
DEFAULT_FG = (208, 208, 208)
DEFAULT_BG = (30, 30, 36)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def colour(code, default):
    if code is None:
        return default
    return PALETTE[code]


def parse(capture, columns, rows):
    grid = [[(" ", None, None)] * columns for _ in range(rows)]
    fg = bg = None
    for y, line in enumerate(capture.split("\n")[:rows]):
        x = 0
        for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
            if token.startswith("\x1b["):
                params = [int(p) if p else 0 for p in token[2:-1].split(";")]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg = bg = None
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p == 49:
                        bg = None
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                        value = params[i + 2] if params[i + 2] < 16 else None
                        if p == 38:
                            fg = value
                        else:
                            bg = value
                        i += 2
                    i += 1
            elif x < columns:
                grid[y][x] = (token, fg, bg)
                x += 1
    return grid


def main():
    source, target = sys.argv[1], sys.argv[2]
    columns = int(sys.argv[3]) if len(sys.argv) > 3 else 80
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 25
    with open(source, encoding="utf-8", errors="replace") as f:
        grid = parse(f.read(), columns, rows)
    font = ImageFont.truetype(FONT, 16)
    left, top, right, bottom = font.getbbox("M")
    cell_w, cell_h = right, 20
    image = Image.new("RGB", (columns * cell_w + 16, rows * cell_h + 16), DEFAULT_BG)
    draw = ImageDraw.Draw(image)
    for y, row in enumerate(grid):
        for x, (glyph, fg, bg) in enumerate(row):
            px, py = 8 + x * cell_w, 8 + y * cell_h
            draw.rectangle([px, py, px + cell_w - 1, py + cell_h - 1], fill=colour(bg, DEFAULT_BG))
            if glyph in "▀▄█":  # blocks fill their cell exactly
                half = cell_h // 2
                box = {"▀": (py, py + half - 1), "▄": (py + half, py + cell_h - 1),
                       "█": (py, py + cell_h - 1)}[glyph]
                draw.rectangle([px, box[0], px + cell_w - 1, box[1]], fill=colour(fg, DEFAULT_FG))
            elif glyph != " ":
                draw.text((px, py + 1), glyph, font=font, fill=colour(fg, DEFAULT_FG))
    image.save(target)


if __name__ == "__main__":
    main()
