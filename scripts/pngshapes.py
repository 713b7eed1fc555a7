"""Shared by the image-drawing scripts: writes an RGBA PNG from a pixel function, and turns a signed
distance into coverage."""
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
