#!/usr/bin/env python3
"""Draws the floating quick-action menu's images (the menu button's folded and unfolded looks, each
action's normal, pressed and disabled looks, the choice popover's switch marks) into
resources/PathResources.bundle/Images/pathImages, and the menu's cell of the "more" grid with the grid's
switch pictures into resources/. Run it again after changing a shape; the PNG files are kept in the tree.
"""
import math
import os

from pngshapes import cover, png, rrect, ring, union

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
OUT = os.path.join(RES, "PathResources.bundle", "Images", "pathImages")


def circle(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) - r


def minus(a, b):
    return lambda px, py: max(a(px, py), -b(px, py))


def polygon(points):
    def d(px, py):
        inside = False
        best = 1e9
        n = len(points)
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
                inside = not inside
            ex, ey = x2 - x1, y2 - y1
            t = max(0, min(1, ((px - x1) * ex + (py - y1) * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(px - x1 - ex * t, py - y1 - ey * t))
        return -best if inside else best
    return d


def layered(background, colour, shape, glyph_colour):
    def pixel(px, py):
        a_bg = cover(background(px, py))
        a_fg = cover(shape(px, py))
        c = [colour[i] * (1 - a_fg) + glyph_colour[i] * a_fg for i in range(3)]
        return (*c, 255 * max(a_bg, a_fg * a_bg))
    return pixel


def bar(x, y, w, h):
    return rrect(x, y, w, h, min(w, h) / 2)


# Glyphs on a 41 × 41 action button.
GLYPHS = {
    "home": union(polygon([(20.5, 9), (32, 20), (9, 20)]), rrect(13, 19, 15, 12, 1)),
    "back": polygon([(10, 20.5), (22, 10), (22, 16), (31, 16), (31, 25), (22, 25), (22, 31)]),
    "forward": polygon([(31, 20.5), (19, 10), (19, 16), (10, 16), (10, 25), (19, 25), (19, 31)]),
    "refresh": union(minus(ring(20.5, 20.5, 9, 3.5), polygon([(20.5, 20.5), (34, 8), (34, 20.5)])),
                     polygon([(24, 6), (33, 12), (24, 17)])),
    "stop": union(polygon([(12, 14), (14, 12), (29, 27), (27, 29)]), polygon([(27, 12), (29, 14), (14, 29), (12, 27)])),
    "bookmark": polygon([(20.5 + 11 * math.sin(k * math.pi / 5) * (1 if k % 2 == 0 else 0.45),
                          21.5 - 11 * math.cos(k * math.pi / 5) * (1 if k % 2 == 0 else 0.45)) for k in range(10)]),
    "eachtag": union(rrect(9, 12, 16, 12, 2), minus(rrect(15, 17, 17, 13, 2), rrect(17, 19, 13, 9, 1))),
    "closetag": union(rrect(9, 13, 23, 15, 2), polygon([(16, 6), (18, 4), (25, 11), (23, 13)]),
                      polygon([(23, 4), (25, 6), (18, 13), (16, 11)])),
    "fullscreen": union(polygon([(9, 9), (18, 9), (9, 18)]), polygon([(32, 9), (32, 18), (23, 9)]),
                        polygon([(9, 32), (9, 23), (18, 32)]), polygon([(32, 32), (23, 32), (32, 23)])),
    "exitfull": union(polygon([(18, 18), (9, 18), (18, 9)]), polygon([(23, 18), (23, 9), (32, 18)]),
                      polygon([(18, 23), (18, 32), (9, 23)]), polygon([(23, 23), (32, 23), (23, 32)])),
    "pageup": union(polygon([(20.5, 9), (31, 21), (10, 21)]), bar(17, 20, 7, 12)),
    "pagedown": union(polygon([(20.5, 32), (31, 20), (10, 20)]), bar(17, 9, 7, 12)),
    "pagetop": union(bar(10, 8, 21, 4), polygon([(20.5, 13), (31, 25), (10, 25)]), bar(17, 24, 7, 9)),
    "pagefooter": union(bar(10, 29, 21, 4), polygon([(20.5, 28), (31, 16), (10, 16)]), bar(17, 8, 7, 9)),
    "newtag": union(bar(18, 9, 5, 23), bar(9, 18, 23, 5)),
}

BUTTON = rrect(0.5, 0.5, 40, 40, 8)
LOOKS = {
    "normal": ((52, 58, 70), (240, 240, 240)),
    "pressed": ((40, 110, 200), (255, 255, 255)),
    "disabled": ((52, 58, 70), (110, 114, 122)),
}

for name, glyph in GLYPHS.items():
    for look, (bg, fg) in LOOKS.items():
        png(os.path.join(OUT, "path_%s_%s.png" % (name, look)), 41, 41, layered(BUTTON, bg, glyph, fg))

# The menu button, 45 × 43: three dots while folded, a cross while unfolded.
MENU = rrect(1, 0.5, 43, 42, 10)
dots = union(circle(13.5, 21.5, 3.5), circle(22.5, 21.5, 3.5), circle(31.5, 21.5, 3.5))
cross = union(polygon([(14, 16), (17, 13), (31, 27), (28, 30)]), polygon([(28, 13), (31, 16), (17, 30), (14, 27)]))
png(os.path.join(OUT, "path_menu_normal.png"), 45, 43, layered(MENU, (200, 70, 50), dots, (255, 255, 255)))
png(os.path.join(OUT, "path_menu_pressed.png"), 45, 43, layered(MENU, (150, 45, 30), dots, (255, 255, 255)))
png(os.path.join(OUT, "path_menu_selected_normal.png"), 45, 43, layered(MENU, (200, 70, 50), cross, (255, 255, 255)))
png(os.path.join(OUT, "path_menu_selected_pressed.png"), 45, 43, layered(MENU, (150, 45, 30), cross, (255, 255, 255)))

# The choice popover's switch marks, 30 × 12.
track = rrect(0.5, 0.5, 29, 11, 5.5)
png(os.path.join(OUT, "path_switch_normal.png"), 30, 12, layered(track, (170, 170, 170), circle(6, 6, 4.5), (255, 255, 255)))
png(os.path.join(OUT, "path_switch_pressed.png"), 30, 12, layered(track, (60, 160, 70), circle(24, 6, 4.5), (255, 255, 255)))

# The "more" grid's icon for the menu, 40 × 40 (the grid's switch pictures are drawn with its other pictures).
grid_icon = rrect(0.5, 0.5, 39, 39, 8)
png(os.path.join(RES, "more_path.png"), 40, 40, layered(grid_icon, (120, 124, 132), dots_small := union(
    circle(11, 20, 3.5), circle(20, 20, 3.5), circle(29, 20, 3.5)), (255, 255, 255)))
png(os.path.join(RES, "more_path_pressed.png"), 40, 40, layered(grid_icon, (200, 70, 50), dots_small, (255, 255, 255)))
