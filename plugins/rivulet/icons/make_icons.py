#!/usr/bin/python3
"""Writes the four 16x16 RGBA port-state icons: a filled disc in the state's
colour with a dark rim on a transparent ground, edges antialiased."""
import math
import struct
import zlib

COLOURS = {
    "channel_ok": 0x00FF21,
    "channel_warning": 0xFFFF00,
    "channel_failed": 0xFF0000,
    "channel_undefined": 0xFFFFFF,
}
SIZE = 16
RIM = (0x30, 0x30, 0x30)


def coverage(x, y, radius):
    """Share of the pixel (x, y) inside the circle, by 4x4 supersampling."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4 - SIZE / 2
            py = y + (sy + 0.5) / 4 - SIZE / 2
            inside += math.hypot(px, py) <= radius
    return inside / 16


def pixel(x, y, rgb):
    outer = coverage(x, y, 7.5)
    inner = coverage(x, y, 6.0)
    fill = ((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)
    if outer == 0:
        return (0, 0, 0, 0)
    share = inner / outer
    colour = tuple(round(f * share + r * (1 - share)) for f, r in zip(fill, RIM))
    return colour + (round(255 * outer),)


def png(rgb):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y, rgb)) for x in range(SIZE)) for y in range(SIZE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


for name, colour in COLOURS.items():
    with open(name + ".png", "wb") as f:
        f.write(png(colour))
