#!/usr/bin/env python3
"""Draws the video component browser's own images (address-field stripes, the phone's bottom-bar button
backgrounds, the phone's more-panel icons and the curved menu's centre button) into resources/ as PNG files.
Run it again after changing a shape; the PNG files are kept in the tree.
"""
import math
import os

from pngshapes import cover, png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def rounded_rect(x, y, w, h, r, px, py):
    qx = abs(px - (x + w / 2)) - (w / 2 - r)
    qy = abs(py - (y + h / 2)) - (h / 2 - r)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def stripes(px, py):
    # Diagonal blue stripes repeating every 49 points, so that a shift by 49 looks the same.
    phase = ((px + py) % 49) / 49
    on = phase < 0.5
    return (86, 148, 222, 150 if on else 40)


def button_background(top, bottom):
    def pixel(px, py):
        t = py / 44
        c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
        a = cover(rounded_rect(1, 1, 78, 42, 6, px, py))
        return (*c, 255 * a)
    return pixel


def icon(shape, colour=(240, 240, 240)):
    def pixel(px, py):
        return (*colour, 255 * cover(shape(px, py)))
    return pixel


def ring(cx, cy, r, width):
    return lambda px, py: abs(math.hypot(px - cx, py - cy) - r) - width / 2


def star(cx, cy, outer, inner):
    def d(px, py):
        ang = math.atan2(py - cy, px - cx) + math.pi / 2
        sector = (ang % (2 * math.pi / 5)) / (2 * math.pi / 5)
        limit = inner + (outer - inner) * abs(1 - 2 * sector)
        return math.hypot(px - cx, py - cy) - limit
    return d


def union(*shapes):
    return lambda px, py: min(s(px, py) for s in shapes)


def box(x, y, w, h):
    return lambda px, py: rounded_rect(x, y, w, h, 1, px, py)


images = "VexoImages"
png(os.path.join(OUT, images, "SSAddressBg.png"), 49, 31, stripes)
png(os.path.join(OUT, images, "webButtonBackground.png"), 80, 44, button_background((70, 76, 90), (30, 34, 44)))
png(os.path.join(OUT, images, "webButtonBackgroundHighloghted.png"), 80, 44,
    button_background((60, 110, 190), (30, 60, 120)))
png(os.path.join(OUT, images, "more_bookmark.png"), 40, 40, icon(star(20, 21, 16, 7)))
png(os.path.join(OUT, images, "more_action.png"), 40, 40, icon(union(box(17, 6, 6, 28), box(6, 17, 28, 6))))
png(os.path.join(OUT, images, "more_refresh.png"), 40, 40, icon(ring(20, 20, 13, 4)))
png(os.path.join(OUT, images, "more_downloadmanager.png"), 40, 40,
    icon(union(box(17, 5, 6, 20), box(8, 30, 24, 5), lambda px, py: max(abs(px - 20) - (30 - py) * 0.8, py - 30, 18 - py))))
png(os.path.join(OUT, images, "more_setup.png"), 40, 40, icon(union(ring(20, 20, 10, 5), ring(20, 20, 15, 2))))
bundle = os.path.join(OUT, "PathResources.bundle", "Images")
png(os.path.join(bundle, "mainmenuitem_main.png"), 36, 36,
    lambda px, py: (200, 60, 50, 255 * cover(math.hypot(px - 18, py - 18) - 17)))
png(os.path.join(bundle, "mainmenuitem_main_content.png"), 20, 20, icon(union(box(8, 2, 4, 16), box(2, 8, 16, 4))))
