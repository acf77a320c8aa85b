#!/usr/bin/env python3
"""Draws the engine's own pictures: the cursor sheet and the window icon.

Only the standard library is used (zlib and struct write the PNG files), so the
pictures can be rebuilt anywhere:

    python3 scripts/make_images.py            # writes into data/
    python3 scripts/make_images.py OUT_DIR    # writes into OUT_DIR/
"""

import math
import os
import struct
import sys
import zlib

CELL = 24  # width and height of one cursor picture

TRANSPARENT = (0, 0, 0, 0)
BLACK = (16, 16, 24, 255)
WHITE = (240, 240, 232, 255)
CYAN = (96, 216, 232, 255)
YELLOW = (248, 216, 64, 255)
GREEN = (96, 232, 120, 255)
RED = (236, 64, 56, 255)
SKIN = (232, 196, 160, 255)


class Canvas:
    def __init__(self, width, height, fill=TRANSPARENT):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.pixels[y][x]
        return TRANSPARENT

    def fill_polygon(self, points, colour, ox=0, oy=0):
        """Fills the pixels whose centres lie inside the polygon."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(math.ceil(max(ys))) + 1):
            for x in range(int(min(xs)), int(math.ceil(max(xs))) + 1):
                if inside(points, x + 0.5, y + 0.5):
                    self.set(ox + x, oy + y, colour)

    def outline(self, colour, ox, oy, w, h):
        """Draws a one-pixel border around every opaque shape of a cell."""
        opaque = [[self.get(ox + x, oy + y)[3] > 0 for x in range(w)] for y in range(h)]
        for y in range(h):
            for x in range(w):
                if opaque[y][x]:
                    continue
                near = any(
                    0 <= x + dx < w and 0 <= y + dy < h and opaque[y + dy][x + dx]
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                )
                if near:
                    self.set(ox + x, oy + y, colour)

    def png(self):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)  # no filter
            for r, g, b, a in row:
                raw += bytes((r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (
            b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b"")
        )


def inside(points, x, y):
    result = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                result = not result
    return result


def arrow(canvas, ox, oy, tip, colour):
    """An arrow pointer whose tip pixel is `tip` inside the cell."""
    tx, ty = tip
    shape = [(0, 0), (0, 15), (4, 11), (7, 18), (10, 17), (7, 10), (12, 10)]
    canvas.fill_polygon([(tx + x, ty + y) for x, y in shape], colour, ox, oy)
    canvas.outline(BLACK, ox, oy, CELL, CELL)
    # The tip pixel itself must be part of the picture, since it is the hot spot.
    canvas.set(ox + tx, oy + ty, colour)


def crosshair(canvas, ox, oy, centre, colour):
    cx, cy = centre
    for y in range(CELL):
        for x in range(CELL):
            d = math.hypot(x - cx, y - cy)
            if 6.0 <= d <= 7.5:
                canvas.set(ox + x, oy + y, colour)
    for i in range(-9, 10):
        if abs(i) >= 3:
            canvas.set(ox + cx + i, oy + cy, colour)
            canvas.set(ox + cx, oy + cy + i, colour)
    canvas.set(ox + cx, oy + cy, colour)
    canvas.outline(BLACK, ox, oy, CELL, CELL)


def hand(canvas, ox, oy, tip):
    """A hand with its index finger up; the finger's tip is `tip`."""
    tx, ty = tip
    finger = [(tx - 1, ty), (tx + 2, ty), (tx + 2, ty + 9), (tx - 1, ty + 9)]
    palm = [(tx - 3, ty + 8), (tx + 10, ty + 8), (tx + 10, ty + 17), (tx + 7, ty + 20),
            (tx - 1, ty + 20), (tx - 3, ty + 16)]
    canvas.fill_polygon(finger, SKIN, ox, oy)
    canvas.fill_polygon(palm, SKIN, ox, oy)
    for knuckle in (tx + 3, tx + 6):
        for y in range(ty + 9, ty + 13):
            canvas.set(ox + knuckle, oy + y, BLACK)
    canvas.outline(BLACK, ox, oy, CELL, CELL)
    canvas.set(ox + tx, oy + ty, SKIN)


def cursor_sheet():
    """Cells and hot spots as the platform layer selects them."""
    sheet = Canvas(4 * CELL, 2 * CELL)
    arrow(sheet, 0, 0, (0, 0), WHITE)          # menu cursor, hot spot (0, 0)
    arrow(sheet, CELL, 0, (1, 1), CYAN)        # pointer, hot spot (1, 1)
    arrow(sheet, CELL, CELL, (1, 1), YELLOW)   # pointer over something, hot spot (1, 1)
    crosshair(sheet, 2 * CELL, 0, (10, 10), GREEN)  # target, hot spot (10, 10)
    crosshair(sheet, 3 * CELL, 0, (10, 10), RED)    # target in range, hot spot (10, 10)
    hand(sheet, 0, CELL, (4, 1))               # pick up, hot spot (4, 1)
    return sheet


def logo(size=128):
    """The window icon: a dark tile with a broken ring and a blade through it."""
    icon = Canvas(size, size)
    c = (size - 1) / 2.0
    corner = size * 0.18
    for y in range(size):
        for x in range(size):
            # Rounded square background with a soft vertical gradient.
            dx = max(abs(x - c) - (c - corner), 0)
            dy = max(abs(y - c) - (c - corner), 0)
            if math.hypot(dx, dy) <= corner:
                shade = int(28 + 36 * y / size)
                icon.set(x, y, (shade // 2, shade // 2 + 6, shade + 20, 255))
    # The ring, open on its right like a "C".
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            angle = math.degrees(math.atan2(y - c, x - c))
            if size * 0.28 <= d <= size * 0.38 and not -40 <= angle <= 40:
                glow = int(180 + 60 * (1 - abs(d - size * 0.33) / (size * 0.05)))
                icon.set(x, y, (40, min(glow, 255), min(glow + 10, 255), 255))
    # A diagonal blade across the opening.
    s = size / 128.0
    blade = [(70 * s, 40 * s), (100 * s, 30 * s), (58 * s, 98 * s), (50 * s, 92 * s)]
    icon.fill_polygon(blade, (236, 84, 60, 255))
    return icon


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    outputs = {
        os.path.join(root, "cursors", "cursors.png"): cursor_sheet(),
        os.path.join(root, "resources", "logo.png"): logo(),
    }
    for path, canvas in outputs.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(canvas.png())
        print(f"wrote {os.path.normpath(path)} ({canvas.width}x{canvas.height})")


if __name__ == "__main__":
    main()
