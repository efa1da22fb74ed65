#!/usr/bin/env python3
"""Draws the module's small binary resources: the logo (PNG with straight alpha) and the cursors
(32 x 32 monochrome .cur files). Run it in this folder when a picture changes; its output is
committed beside the resource script."""
import struct
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)


def logo_pixel(x, y):
    # A rounded bar with a sine through it: white strokes with soft edges on transparency.
    import math
    cy = 12 + 7 * math.sin(x / 96 * 2 * math.pi * 2)
    d = abs(y - cy)
    a = max(0.0, min(1.0, 2.0 - d))
    edge = 1.0 if 2 <= y <= 21 else 0.0
    a = max(a, 0.35 * edge)
    return (255, 255, 255, int(round(a * 255)))


def cursor(path, hot, shape):
    # XOR and AND masks, bottom-up rows of 32 bits; a black outline around a white inside.
    inside = [[shape(x, y) for x in range(32)] for y in range(32)]

    def outline(x, y):
        if inside[y][x]:
            return False
        return any(0 <= x + dx < 32 and 0 <= y + dy < 32 and inside[y + dy][x + dx]
                   for dx in (-1, 0, 1) for dy in (-1, 0, 1))

    xor = b""
    andm = b""
    for y in reversed(range(32)):
        xbits = 0
        abits = 0
        for x in range(32):
            if inside[y][x]:
                xbits |= 1 << (31 - x)  # white
            elif not outline(x, y):
                abits |= 1 << (31 - x)  # transparent
        xor += struct.pack(">I", xbits)
        andm += struct.pack(">I", abits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor + andm), 0, 0, 2, 0)
    body = header + struct.pack("<II", 0, 0xFFFFFF) + xor + andm
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(body), 22)
    open(path, "wb").write(struct.pack("<HHH", 0, 2, 1) + entry + body)


def hand(x, y):
    return (4 <= x <= 6 and 1 <= y <= 12) or (4 <= x <= 13 and 8 <= y <= 16)


# A 3 x 5 pixel font for the drag cursors' labels: rows top to bottom, "#" set.
GLYPHS = {
    "E": ["###", "#..", "##.", "#..", "###"],
    "n": ["...", "##.", "#.#", "#.#", "#.#"],
    "v": ["...", "#.#", "#.#", "#.#", ".#."],
    "O": ["###", "#.#", "#.#", "#.#", "###"],
    "p": ["##.", "#.#", "##.", "#..", "#.."],
    "+": ["...", ".#.", "###", ".#.", "..."],
    "S": ["###", "#..", "###", "..#", "###"],
    "c": ["...", ".##", "#..", "#..", ".##"],
    "a": ["...", ".##", "#.#", "#.#", ".##"],
    "l": ["#", "#", "#", "#", "#"],
    "i": ["#", ".", "#", "#", "#"],
    "g": [".##", "#.#", ".##", "..#", "##."],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "s": ["...", ".##", ".#.", "..#", "##."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "e": ["...", ".#.", "###", "#..", ".##"],
}


def text_width(text):
    return sum(len(GLYPHS[ch][0]) for ch in text) + len(text) - 1


def letter_at(text, x, y):
    # Whether pixel (x, y) of the text, drawn from (0, 0), is a stroke.
    if not 0 <= y < 5:
        return False
    for ch in text:
        w = len(GLYPHS[ch][0])
        if 0 <= x < w:
            return GLYPHS[ch][y][x] == "#"
        x -= w + 1
    return False


def crosshair(x, y):
    # Arms of six pixels around the hot spot (7, 7), the centre itself left open.
    return (x == 7 and 1 <= y <= 13 and y != 7) or (y == 7 and 1 <= x <= 13 and x != 7)


def drag_cursor(boxes):
    # The cross-hair with framed label boxes: (left, top, text) each, the box one pixel wider than
    # its text on every side; white inside, the letters and the frame in the outline's black.
    def shape(x, y):
        if crosshair(x, y):
            return True
        for left, top, text in boxes:
            if left <= x < left + text_width(text) + 2 and top <= y < top + 7:
                return not letter_at(text, x - left - 1, y - top - 1)
        return False
    return shape


def no_drop(x, y):
    # A ring around the hot spot crossed by a diagonal stroke.
    d = ((x - 7) ** 2 + (y - 7) ** 2) ** 0.5
    return 4.6 <= d <= 6.4 or (abs(x - y) <= 0.8 and d <= 5)


if __name__ == "__main__":
    png("logo.png", 96, 24, logo_pixel)
    cursor("choice.cur", (5, 1), hand)
    cursor("drag-env.cur", (7, 7), drag_cursor([(11, 11, "Env")]))
    cursor("drag-op.cur", (7, 7), drag_cursor([(11, 11, "Op")]))
    cursor("drag-env-scaling.cur", (7, 7), drag_cursor([(11, 10, "Env"), (2, 19, "+Scaling")]))
    cursor("drag-none.cur", (7, 7), no_drop)
    cursor("drag-insert.cur", (7, 7), drag_cursor([(11, 11, "Ins")]))
    cursor("drag-replace.cur", (7, 7), drag_cursor([(11, 11, "Rep")]))
