#!/usr/bin/env python3
"""Draws the browser frame's images (tab strip, tool bar, badge, tips) into resources/ as PNG files.

Shapes are described as signed-distance functions and sampled 4 x 4 per pixel, so edges are smooth.
Run it again after changing a shape; the PNG files are kept in the tree.
"""
import math
import os
import struct
import subprocess
import sys
import zlib

CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def png(path, w, h, pixels):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            r, g, b, a = pixels[y * w + x]
            raw += bytes((int(r), int(g), int(b), int(a)))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [(0, 0, 0, 0)] * (w * h)

    def shape(self, inside, color):
        """Blends `color` (r, g, b, a 0-255) where inside(x, y) holds, with 4 x 4 samples per pixel."""
        cr, cg, cb, ca = color
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                            hits += 1
                if not hits:
                    continue
                a = ca / 255 * hits / 16
                r, g, b, oa = self.px[y * self.w + x]
                oa /= 255
                na = a + oa * (1 - a)
                if na <= 0:
                    continue
                mix = lambda c, o: (c * a + o * oa * (1 - a)) / na
                self.px[y * self.w + x] = (mix(cr, r), mix(cg, g), mix(cb, b), na * 255)

    def gradient(self, inside, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
            self.shape(lambda px, py, y0=y: y0 <= py < y0 + 1 and inside(px, py), c)

    def save(self, name):
        png(os.path.join(OUT, name), self.w, self.h, self.px)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside


def either(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# The width of the tool bar's buttons left of the address field (back, forward, home, bookmarks), as the
# field's own buttons; their shapes are drawn about x = 22, the middle of the 44-point bar's height.
NAV_WIDTH = 35


def centred(shape, width):
    """A shape drawn about x = 22 moved to the middle of a canvas `width` wide."""
    return lambda x, y: shape(x + 22 - width / 2, y)


def ring(cx, cy, r, width, start, end):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return start <= a <= end if start <= end else a >= start or a <= end
    return inside


def tab(name, top, bottom, edge):
    # A tab 60 wide (stretched between caps of 27): slanted sides, rounded top corners.
    c = Canvas(60, 34)
    body = polygon([(0, 34), (10, 4), (14, 1), (46, 1), (50, 4), (60, 34)])
    c.gradient(body, top, bottom)
    c.shape(either(segment(0.5, 34, 10.5, 4, 1.2), segment(49.5, 4, 59.5, 34, 1.2), segment(13, 1, 47, 1, 1.2)), edge)
    c.save(name)


def main():
    os.makedirs(OUT, exist_ok=True)
    tab("tab_item_on.png", (247, 248, 250, 255), (226, 229, 234, 255), (150, 156, 165, 255))
    tab("tab_item_off.png", (160, 166, 175, 255), (132, 138, 148, 255), (95, 100, 108, 255))
    tab("tab_item_off_incognito.png", (82, 86, 92, 255), (60, 63, 68, 255), (40, 42, 46, 255))
    for name, fill in (("tabbar_ellipse.png", (120, 126, 136, 255)), ("tabbar_highlighted_ellipse.png", (226, 229, 234, 255))):
        c = Canvas(64, 34)
        c.shape(rounded(2, 4, 62, 32, 13), fill)
        c.save(name)

    for name, color in (("button_close_tab.png", (110, 116, 126, 255)), ("button_close_tab_pressed.png", (60, 64, 70, 255))):
        c = Canvas(40, 34)
        c.shape(either(segment(15, 12, 25, 22, 2.2), segment(25, 12, 15, 22, 2.2)), color)
        c.save(name)

    for name, color in (("button_add.png", (235, 237, 240, 255)), ("button_add_pressed.png", (255, 255, 255, 255))):
        c = Canvas(64, 36)
        c.shape(rounded(14, 6, 50, 32, 6), (255, 255, 255, 40))
        c.shape(either(segment(32, 11, 32, 27, 3), segment(24, 19, 40, 19, 3)), color)
        c.save(name)

    c = Canvas(30, 30)
    c.shape(rounded(1, 3, 29, 27, 12), (214, 48, 49, 255))
    c.save("badge_bg.png")

    for name, dark, flip in (("mask_titlebar.png", (54, 54, 54), False), ("mask_titlebar_left.png", (54, 54, 54), True),
                             ("mask_titlebar_incognito.png", (27, 27, 27), False),
                             ("mask_titlebar_left_incognito.png", (27, 27, 27), True)):
        c = Canvas(39, 34)
        for x in range(39):
            t = x / 38 if not flip else 1 - x / 38
            c.shape(lambda px, py, x0=x: x0 <= px < x0 + 1, dark + (int(255 * t),))
        c.save(name)

    c = Canvas(25, 34)
    c.shape(either(rounded(5, 10, 20, 16, 3), segment(3, 17, 22, 17, 2)), (200, 200, 200, 255))
    c.shape(either(ring(8, 22, 3, 1.6, 0, 360), ring(17, 22, 3, 1.6, 0, 360)), (200, 200, 200, 255))
    c.save("incognito_sign.png")

    for name, color in (("btn_revert.png", (225, 228, 232, 255)), ("btn_revert_pressed.png", (255, 255, 255, 255)),
                        ("btn_revert_disable.png", (110, 110, 110, 255))):
        c = Canvas(44, 36)
        c.shape(either(ring(22, 19, 8, 2.4, 200, 140), polygon([(9, 13), (17, 13), (13, 20)])), color)
        c.save(name)

    for name, color in (("tabswitch_normal.png", (225, 228, 232, 255)), ("tabswitch_incognito.png", (120, 190, 255, 255))):
        c = Canvas(44, 36)
        c.shape(either(rounded(12, 10, 32, 17, 3), segment(9, 18, 35, 18, 2)), color)
        c.shape(either(ring(16, 25, 4, 1.8, 0, 360), ring(28, 25, 4, 1.8, 0, 360)), color)
        c.save(name)

    c = Canvas(2, 34)
    c.shape(lambda x, y: x < 1, (30, 30, 30, 255))
    c.shape(lambda x, y: x >= 1, (80, 80, 80, 255))
    c.save("vertical_line_titlebar.png")

    c = Canvas(4, 2)
    c.shape(lambda x, y: y < 1, (30, 30, 30, 255))
    c.shape(lambda x, y: y >= 1, (160, 165, 172, 255))
    c.save("toolbar_topline.png")

    # The private mode tip: a balloon under the tab bar's mode switch that says what the switch does.
    c = Canvas(200, 60)
    c.shape(either(rounded(0, 10, 200, 60, 8), polygon([(176, 10), (190, 0), (192, 10)])), (40, 40, 40, 235))
    c.save("privacy_tips.png")
    subprocess.run(["convert", os.path.join(OUT, "privacy_tips.png"), "-font", CJK_FONT, "-pointsize", "13",
                    "-fill", "white", "-gravity", "center", "-annotate", "+0+5", "已进入无痕浏览\n点上方按钮切换回普通浏览",
                    os.path.join(OUT, "privacy_tips.png")], check=True)

    grey, dark = (80, 86, 96, 255), (30, 34, 40, 255)
    for suffix, color in (("", grey), ("_pressed", dark)):
        c = Canvas(44, 44)
        c.shape(either(segment(26, 13, 17, 22, 3), segment(17, 22, 26, 31, 3)), color)
        c.save("toolbar_back%s.png" % suffix)
        c = Canvas(44, 44)
        c.shape(either(segment(18, 13, 27, 22, 3), segment(27, 22, 18, 31, 3)), color)
        c.save("toolbar_forward%s.png" % suffix)
        c = Canvas(44, 44)
        c.shape(either(ring(22, 22, 9, 2.6, 300, 240), polygon([(24, 8), (33, 13), (24, 18)])), color)
        c.save("toolbar_refresh%s.png" % suffix)
    c = Canvas(44, 44)
    c.shape(either(segment(15, 15, 29, 29, 3), segment(29, 15, 15, 29, 3)), grey)
    c.save("toolbar_stop.png")
    certificate_images()
    more_grid_images()

    c = Canvas(20, 35)
    c.gradient(lambda x, y: True, (250, 250, 251, 255), (230, 232, 236, 255))
    c.shape(lambda x, y: y >= 34, (190, 194, 200, 255))
    c.save("searchchange_bg.png")

    c = Canvas(320, 90)
    c.shape(rounded(0, 0, 320, 90, 8), (250, 250, 250, 255))
    c.gradient(lambda x, y: y < 36 and rounded(0, 0, 320, 90, 8)(x, y), (70, 78, 90, 255), (45, 52, 62, 255))
    c.save("iconIntroBg.png")

    # The risk page's buttons, stretched between caps of 10.
    for name, top, bottom in (("pages_close_btn.png", (250, 250, 250, 255), (228, 230, 233, 255)),
                              ("pages_close_btn_pressed.png", (212, 214, 218, 255), (236, 237, 239, 255))):
        c = Canvas(21, 44)
        c.gradient(rounded(0.5, 0.5, 20.5, 43.5, 5), top, bottom)
        c.shape(either(segment(5, 0.5, 16, 0.5, 1), segment(5, 43.5, 16, 43.5, 1), segment(0.5, 5, 0.5, 39, 1),
                       segment(20.5, 5, 20.5, 39, 1)), (176, 180, 186, 255))
        c.save(name)
    return 0


def more_grid_images():
    """The "more" grid's icons (40 x 34, pressed variants in blue), its on/off switch pictures and the
    brightness slider's ends, thumb and tracks (stretched between a left cap of 12 and a top cap of 4)."""
    icons = {
        "more_setting": lambda: either(ring(20, 17, 8, 4, 0, 360), *[
            segment(20 + 9 * math.cos(a), 17 + 9 * math.sin(a), 20 + 13 * math.cos(a), 17 + 13 * math.sin(a), 4)
            for a in [i * math.pi / 4 for i in range(8)]]),
        "more_feedback": lambda: either(ring(20, 15, 11, 2.4, 0, 360), polygon([(12, 22), (10, 31), (19, 25)]),
                                        segment(15, 15, 15.5, 15, 3), segment(20, 15, 20.5, 15, 3),
                                        segment(25, 15, 25.5, 15, 3)),
        "more_locked": lambda: either(ring(20, 13, 6, 2.4, 180, 360), segment(14, 13, 14, 17, 2.4),
                                      segment(26, 13, 26, 17, 2.4), rounded(11, 16, 29, 31, 2.5)),
        "more_fullscreen": lambda: either(*[either(segment(x, y, x + dx * 7, y, 2.4), segment(x, y, x, y + dy * 7, 2.4))
                                            for x, y, dx, dy in ((8, 6, 1, 1), (32, 6, -1, 1), (8, 28, 1, -1),
                                                                 (32, 28, -1, -1))]),
        "more_history": lambda: either(ring(20, 17, 11, 2.4, 0, 360), segment(20, 10, 20, 17, 2.4),
                                       segment(20, 17, 25, 21, 2.4)),
        "more_closeall": lambda: either(rounded(8, 10, 28, 30, 3), segment(12, 6, 32, 6, 2), segment(32, 6, 32, 26, 2)),
        "more_privacy": lambda: either(rounded(11, 9, 29, 14, 2), segment(7, 15, 33, 15, 2.2),
                                       ring(14, 23, 4.5, 2.2, 0, 360), ring(26, 23, 4.5, 2.2, 0, 360),
                                       segment(18.5, 23, 21.5, 23, 2)),
        "login": lambda: either(ring(20, 12, 6, 2.4, 0, 360), ring(20, 32, 12, 2.4, 200, 340)),
    }
    for name, shape in icons.items():
        for suffix, color in (("", (96, 102, 112, 255)), ("_pressed", (26, 134, 226, 255))):
            c = Canvas(40, 34)
            c.shape(shape(), color)
            if name == "more_closeall":  # the close sign cut into the front tab
                c.shape(either(segment(14, 16, 22, 24, 2.2), segment(22, 16, 14, 24, 2.2)), (255, 255, 255, 255))
            c.save("%s%s.png" % (name, suffix))

    for name, track, knob_x in (("more_switch_on.png", (26, 134, 226, 255), 22), ("more_switch_off.png", (190, 194, 200, 255), 8)):
        c = Canvas(30, 14)
        c.shape(rounded(0.5, 0.5, 29.5, 13.5, 6.5), track)
        c.shape(lambda x, y, k=knob_x: math.hypot(x - k, y - 7) <= 5.5, (255, 255, 255, 255))
        c.save(name)

    sun = (120, 126, 136, 255)
    for name, size, r in (("brightness_reduce.png", 16, 3), ("brightness_plus.png", 22, 4.5)):
        c = Canvas(size, size)
        m = size / 2
        c.shape(lambda x, y: math.hypot(x - m, y - m) <= r, sun)
        c.shape(either(*[segment(m + (r + 2) * math.cos(a), m + (r + 2) * math.sin(a), m + (m - 1) * math.cos(a),
                                 m + (m - 1) * math.sin(a), 1.4) for a in [i * math.pi / 4 for i in range(8)]]), sun)
        c.save(name)
    for name, fill in (("brightness_handle.png", (250, 250, 250, 255)), ("brightness_handle_pressed.png", (222, 226, 232, 255))):
        c = Canvas(26, 26)
        c.shape(lambda x, y: math.hypot(x - 13, y - 13) <= 12, (150, 156, 165, 255))
        c.shape(lambda x, y: math.hypot(x - 13, y - 13) <= 11, fill)
        c.save(name)
    for name, color in (("brightness_min_track.png", (26, 134, 226, 255)), ("brightness_max_track.png", (190, 194, 200, 255))):
        c = Canvas(25, 10)
        c.shape(rounded(0.5, 2.5, 24.5, 7.5, 2.5), color)
        c.save(name)


def certificate_images():
    """The certificate alert's icon and separator and the dialog buttons (stretched between caps 12 and 18)."""
    c = Canvas(64, 72)
    c.shape(rounded(4, 2, 52, 58, 4), (238, 232, 214, 255))
    c.shape(either(segment(12, 14, 44, 14, 2.5), segment(12, 24, 44, 24, 2), segment(12, 32, 36, 32, 2)),
            (150, 140, 120, 255))
    c.shape(lambda x, y: math.hypot(x - 46, y - 50) <= 11, (204, 138, 38, 255))
    c.shape(either(polygon([(38, 58), (43, 70), (46, 64), (49, 70), (54, 58)])), (180, 42, 42, 255))
    c.save("zhengshu_icon.png")

    c = Canvas(15, 1)
    c.shape(lambda x, y: True, (220, 220, 220, 255))
    c.save("zhengshu_line.png")

    for name, top, bottom in (("zhengshu_btn_normal.png", (252, 252, 252, 255), (226, 226, 226, 255)),
                              ("zhengshu_btn_pressed.png", (214, 214, 214, 255), (236, 236, 236, 255))):
        c = Canvas(25, 37)
        c.gradient(rounded(0.5, 0.5, 24.5, 36.5, 4), top, bottom)
        c.shape(either(segment(4, 0.5, 21, 0.5, 1), segment(4, 36.5, 21, 36.5, 1), segment(0.5, 4, 0.5, 33, 1),
                       segment(24.5, 4, 24.5, 33, 1)), (170, 170, 170, 255))
        c.save(name)


if __name__ == "__main__":
    sys.exit(main())
