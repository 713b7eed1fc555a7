#!/usr/bin/env python3
"""Draws the microblog sign-in sheet's pictures (the sign-up button's normal and pressed looks, the
recommend toggle's off and on marks) into resources/ReaderLibraryResources.bundle/Images/WeiboImage. Run it
again after changing a shape; the PNG files are kept in the tree.
"""
import math
import os

from pngshapes import cover, png, rrect, stroke, pen

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "ReaderLibraryResources.bundle",
                   "Images", "WeiboImage")


def over(layers):
    """Paints (shape, colour) layers bottom to top into an RGBA pixel."""
    def pixel(px, py):
        r = g = b = a = 0.0
        for shape, colour in layers:
            k = cover(shape(px, py)) * colour[3] / 255
            r, g, b = (r * a * (1 - k) + colour[0] * k), (g * a * (1 - k) + colour[1] * k), (b * a * (1 - k) + colour[2] * k)
            a = a * (1 - k) + k
            if a > 0:
                r, g, b = r / a, g / a, b / a
        return (r, g, b, a * 255)
    return pixel


def main():
    # Sign-up button, 107 x 42: a rounded plate with a person and a plus sign.
    person = lambda px, py: min(math.hypot(px - 30, py - 16) - 5, rrect(21, 23, 18, 10, 5)(px, py))
    plus = pen([(44, 21), (54, 21)], 3)
    plus2 = pen([(49, 16), (49, 26)], 3)
    for name, plate in (("reader_regist.png", (226, 92, 60, 255)), ("reader_regist_press.png", (178, 64, 40, 255))):
        png(os.path.join(OUT, name), 107, 42, over([
            (rrect(4, 4, 99, 34, 8), plate),
            (person, (255, 255, 255, 255)),
            (lambda px, py: min(plus(px, py), plus2(px, py)), (255, 255, 255, 255)),
            (rrect(62, 19, 30, 4, 2), (255, 255, 255, 200)),
        ]))
    # Recommend toggle, 32 x 32: an empty box, or the box ticked.
    box = rrect(5, 5, 22, 22, 4)
    inner = rrect(7, 7, 18, 18, 3)
    png(os.path.join(OUT, "reader_login_unselected.png"), 32, 32, over([
        (box, (150, 150, 150, 255)), (inner, (255, 255, 255, 255))]))
    png(os.path.join(OUT, "reader_login_selected.png"), 32, 32, over([
        (box, (226, 92, 60, 255)), (pen([(10, 16), (14, 21), (23, 11)], 3), (255, 255, 255, 255))]))


if __name__ == "__main__":
    main()
