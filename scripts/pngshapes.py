"""Shared by the image-drawing scripts: writes an RGBA PNG from a pixel function, turns a signed distance
into coverage, and makes the signed distances of the common shapes (negative inside)."""
import math
import os
import struct
import zlib


def png(path, w, h, pixel):
    """Writes a w x h PNG whose pixel (x, y) is pixel(x + 0.5, y + 0.5) as (r, g, b, a), 0-255."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(max(0, min(255, int(round(v)))) for v in pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def cover(d):
    """Coverage of a shape from its signed distance (negative inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def rrect(x, y, w, h, r):
    def d(px, py):
        qx = abs(px - (x + w / 2)) - (w / 2 - r)
        qy = abs(py - (y + h / 2)) - (h / 2 - r)
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def stroke(x1, y1, x2, y2, t):
    def d(px, py):
        ex, ey = x2 - x1, y2 - y1
        s = max(0, min(1, ((px - x1) * ex + (py - y1) * ey) / (ex * ex + ey * ey)))
        return math.hypot(px - x1 - ex * s, py - y1 - ey * s) - t / 2
    return d


def pen(points, t):
    segments = [stroke(*points[i], *points[i + 1], t) for i in range(len(points) - 1)]
    return lambda px, py: min(s(px, py) for s in segments)


def ring(cx, cy, r, t):
    return lambda px, py: abs(math.hypot(px - cx, py - cy) - r) - t / 2


def union(*shapes):
    return lambda px, py: min(s(px, py) for s in shapes)
