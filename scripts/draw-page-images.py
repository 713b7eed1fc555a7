#!/usr/bin/env python3
"""Draws the native error page's pictures (a broken-page sign and the two buttons), the generic site
icons and the restore tip bar's never-remind check box into resources/."""
import os
import struct
import subprocess
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def write_png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def sign(x, y):
    # A grey page with a folded corner and a torn lower edge.
    w, h = 160, 120
    if x > w - 30 and y < 30 and (x - (w - 30)) > y:
        return (0, 0, 0, 0)
    tear = 8 + (4 if (x // 10) % 2 == 0 else -4)
    if y > h - tear:
        return (0, 0, 0, 0)
    edge = x < 3 or x > w - 4 or y < 3
    return (150, 150, 150, 255) if edge else (230, 230, 230, 255)


def button(colour, glyph):
    def pixel(x, y):
        w, h = 84, 42
        r = 6
        cx = min(max(x, r), w - 1 - r)
        cy = min(max(y, r), h - 1 - r)
        if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            return (0, 0, 0, 0)
        if glyph(x - w / 2, y - h / 2):
            return (255, 255, 255, 255)
        return colour + (255,)

    return pixel


def refresh_glyph(dx, dy):
    d = (dx * dx + dy * dy) ** 0.5
    return 8 <= d <= 11 and not (dx > 0 and dy < 0)


def back_glyph(dx, dy):
    return (abs(dy) <= 1.5 and -10 <= dx <= 10) or (dx < -2 and abs(abs(dy) - (dx + 10)) <= 1.5 and dx <= -2)


write_png(os.path.join(OUT, "404error.png"), 160, 120, sign)
write_png(os.path.join(OUT, "404error_refresh.png"), 84, 42, button((59, 143, 217), refresh_glyph))
write_png(os.path.join(OUT, "404error_refresh_pressed.png"), 84, 42, button((36, 100, 160), refresh_glyph))
write_png(os.path.join(OUT, "404error_backward.png"), 84, 42, button((120, 120, 120), back_glyph))
write_png(os.path.join(OUT, "404error_backward_pressed.png"), 84, 42, button((80, 80, 80), back_glyph))


def site_icon(x, y):
    # A globe: a blue disc with two meridians and the equator in white.
    dx, dy = x - 15.5, y - 15.5
    d = (dx * dx + dy * dy) ** 0.5
    if d > 14:
        return (0, 0, 0, 0)
    if abs(dy) < 0.8 or abs(dx) < 0.8 or abs(d - 9) < 0.8 or d > 13:
        return (255, 255, 255, 255)
    return (70, 130, 200, 255)


write_png(os.path.join(OUT, "url_icon.png"), 32, 32, site_icon)
write_png(os.path.join(OUT, "blank.png"), 32, 32, lambda x, y: (255, 255, 255, 0))


def page_icon(x, y):
    # A page with a folded corner, for closed tabs.
    if x < 2 or x > 23 or y < 1 or y > 29:
        return (0, 0, 0, 0)
    if x > 16 and y < 8 and (x - 16) > y:
        return (0, 0, 0, 0)
    edge = x in (2, 23) or y in (1, 29) or (x > 16 and y < 8 and x - 16 == y)
    line = 5 <= x <= 20 and y in (12, 16, 20, 24)
    return (140, 140, 140, 255) if edge or line else (255, 255, 255, 255)


def never_remind(selected):
    def pixel(x, y):
        # A check box at the left of the 105 x 32 button; the words are set beside it afterwards.
        box = 4 <= x <= 21 and 7 <= y <= 24
        if not box:
            return (0, 0, 0, 0)
        border = x in (4, 21) or y in (7, 24)
        tick = selected and (abs((y - 16) - (x - 7)) <= 1 and 7 <= x <= 11 or abs((y - 20) + (x - 11)) <= 1 and 11 <= x <= 18)
        return (52, 41, 8, 255) if border or tick else (255, 255, 255, 255)

    return pixel


write_png(os.path.join(OUT, "web.png"), 26, 31, page_icon)
write_png(os.path.join(OUT, "dashline.png"), 4, 1, lambda x, y: (180, 180, 180, 255) if x < 2 else (0, 0, 0, 0))
# The restore tip bar's never-remind button is this picture alone: a check box and its words, in the
# bar's message colour.
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
for name, selected in (("tab_restore_never_remind.png", False), ("tab_restore_never_remind_selected.png", True)):
    path = os.path.join(OUT, name)
    write_png(path, 105, 32, never_remind(selected))
    subprocess.run(["convert", path, "-font", CJK_FONT, "-pointsize", "14", "-fill", "#342908",
                    "-gravity", "west", "-annotate", "+28+0", "不再提醒", path], check=True)
