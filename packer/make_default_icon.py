#!/usr/bin/env python3
"""Draws the packer's default icon and writes it as a multi-size .ico (16, 24, 32, 48, 64 and 256
pixels, each a PNG image, which Windows reads at every size since Vista and which keeps the icon
small: it is part of every packed exe), using only Python's standard library.

usage: make_default_icon.py OUT.ico

The picture: a rounded square in deep teal with a light "V" chevron, the same drawing at every
size (computed per pixel with 4x4 supersampling, so small sizes stay smooth).
"""
import struct
import sys
import zlib

BACKGROUND = (18, 96, 110)
MARK = (236, 244, 240)


def coverage(x, y, size):
    """Returns (alpha of the square, share of the chevron) for the pixel centre x, y in 0..1."""
    radius = 0.18
    inset = 0.04
    cx = min(max(x, inset + radius), 1 - inset - radius)
    cy = min(max(y, inset + radius), 1 - inset - radius)
    inside = (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    if not inside:
        return 0, 0
    # Chevron: two strokes from the top corners meeting at the bottom centre.
    half_width = 0.085
    for (x0, y0) in ((0.24, 0.24), (0.76, 0.24)):
        x1, y1 = 0.5, 0.78
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        px, py = x0 + t * dx, y0 + t * dy
        if (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2:
            return 1, 1
    return 1, 0


def render(size):
    """Rows of (r, g, b, a) from the top."""
    samples = 4
    rows = []
    for row in range(size):
        pixels = []
        for column in range(size):
            alpha = mark = 0
            for sy in range(samples):
                for sx in range(samples):
                    a, m = coverage((column + (sx + 0.5) / samples) / size,
                                    (row + (sy + 0.5) / samples) / size, size)
                    alpha += a
                    mark += m
            total = samples * samples
            share = mark / alpha if alpha else 0
            colour = tuple(round(b + (m - b) * share) for b, m in zip(BACKGROUND, MARK))
            pixels.append(colour + (round(255 * alpha / total),))
        rows.append(pixels)
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = [(size, png(size)) for size in (16, 24, 32, 48, 64, 256)]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for size, image in images:
        # Width and height 0 stand for 256.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                                 offset + len(data))
        data += image
    with open(sys.argv[1], "wb") as out:
        out.write(directory + data)


if __name__ == "__main__":
    main()
