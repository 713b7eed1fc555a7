#!/usr/bin/env python3
"""Draws the address field's site-safety signs into resources/ as PNG files: a globe in the colour of the
state (grey: not checked, amber: no verdict, green: safe, red: dangerous). Uses the shape helpers of
draw-browser-images.py. Run it again after changing a shape; the PNG files are kept in the tree.
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
Canvas, disc, ring, segment = shapes.Canvas, shapes.disc, shapes.ring, shapes.segment

WHITE = (255, 255, 255, 255)


def ellipse_ring(cx, cy, rx, ry, width):
    """The outline of an upright ellipse, about `width` wide."""
    def inside(x, y):
        d = math.hypot((x - cx) / rx, (y - cy) / ry)
        return abs(d - 1) * min(rx, ry) <= width / 2
    return inside


def globe(name, colour):
    c = Canvas(22, 22)
    c.shape(disc(11, 11, 10), colour)
    line = 1.3
    c.shape(ring(11, 11, 7.6, line, 0, 360), WHITE)
    c.shape(ellipse_ring(11, 11, 3.4, 7.6, line), WHITE)
    c.shape(segment(11, 3.4, 11, 18.6, line), WHITE)
    c.shape(segment(3.6, 11, 18.4, 11, line), WHITE)
    c.shape(segment(5, 7, 17, 7, line * 0.8), WHITE)
    c.shape(segment(5, 15, 17, 15, line * 0.8), WHITE)
    c.save(name)


def main():
    globe("ic_ip1.png", (201, 161, 1, 255))   # no verdict
    globe("ic_ip2.png", (31, 151, 1, 255))    # safe
    globe("ic_ip3.png", (195, 0, 22, 255))    # dangerous
    globe("ic_ip4.png", (201, 161, 1, 255))   # not known to the service
    globe("ic_ip5.png", (110, 128, 150, 255))  # not checked (also while editing)


if __name__ == "__main__":
    main()
