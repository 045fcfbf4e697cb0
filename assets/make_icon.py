#!/usr/bin/env python3
"""Draws the launcher's icon and writes it as a multi-image .ico file.

Usage: make_icon.py [output]   (default: launcher.ico beside this script)

The small images are classic 32-bit DIB entries with an AND mask, as every icon reader accepts;
the large ones are PNG entries to keep the file small. Standard library only.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
PNG_FROM = 64  # sizes from here on are stored as PNG

TOP = (0x2E, 0x8B, 0xFF)
BOTTOM = (0x6A, 0x3D, 0xE8)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded_box(x, y, half, radius):
    qx = abs(x) - half + radius
    qy = abs(y) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def ring(x, y, radius, width):
    return abs(math.hypot(x, y) - radius) - width / 2


def convex_polygon(x, y, points):
    # Exact inside, a good enough distance outside for edge smoothing.
    d = -math.inf
    n = len(points)
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        d = max(d, ((x - ax) * ey - (y - ay) * ex) / length)
    return d


PLAY = [(-0.16, -0.24), (0.26, 0.0), (-0.16, 0.24)]  # clockwise in image coordinates


def coverage(distance, pixel):
    # Distance in unit coordinates -> fraction of the pixel covered.
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def render(size):
    """RGBA rows, top row first."""
    pixel = 2.0 / size
    rows = []
    for j in range(size):
        y = (j + 0.5) * pixel - 1.0
        t = j / max(size - 1, 1)
        bg = tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))
        row = bytearray()
        for i in range(size):
            x = (i + 0.5) * pixel - 1.0
            alpha = coverage(rounded_box(x, y, 0.94, 0.30), pixel)
            mark = max(coverage(ring(x, y, 0.56, 0.13), pixel),
                       coverage(convex_polygon(x, y, PLAY), pixel))
            rgb = [round(b + (w - b) * mark) for b, w in zip(bg, WHITE)]
            row += bytes(rgb) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(size, rows):
    # BITMAPINFOHEADER with doubled height (colour image + mask), rows bottom-up, BGRA.
    mask_stride = ((size + 31) // 32) * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i in range(size):
            r, g, b, a = row[4 * i:4 * i + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size == 256 else size  # 0 means 256 in a directory entry
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "launcher.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(size, rows) if size >= PNG_FROM else dib(size, rows)))
    with open(target, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
