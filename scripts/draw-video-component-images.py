#!/usr/bin/env python3
"""Draws the video component's pictures that its drawing program does not make: the application icon its
about screen shows (resources/Icon.png, 72 x 72), the alert's check box in its two looks (30 x 25) and the
file grid's delete mark (resources/Common.bundle/Images/Common/list_remove.png, 40 x 40). Uses the shape
helpers of draw-browser-images.py. Run it again after changing a shape; the PNG files are kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
Canvas, rounded, segment, polygon, either, ring, disc = (shapes.Canvas, shapes.rounded, shapes.segment,
                                                         shapes.polygon, shapes.either, shapes.ring, shapes.disc)
RES = os.path.join(HERE, "..", "resources")
WHITE = (255, 255, 255, 255)
BLUE = (5, 141, 233, 255)


def save(canvas, *path):
    full = os.path.join(RES, *path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    shapes.png(full, canvas.w, canvas.h, canvas.px)


def icon(n):
    """The application's mark at n x n: a globe ring round a play sign on a blue tile."""
    c = Canvas(n, n)
    c.gradient(rounded(0, 0, n, n, n * 0.2), (40, 160, 240, 255), (5, 120, 210, 255))
    c.shape(ring(n / 2, n / 2, n * 0.3, n * 0.06, 0, 360), WHITE)
    c.shape(polygon([(n * 0.43, n * 0.36), (n * 0.43, n * 0.64), (n * 0.65, n * 0.5)]), WHITE)
    return c


def main():
    save(icon(72), "Icon.png")

    box = rounded(5, 2.5, 25, 22.5, 4)
    c = Canvas(30, 25)
    c.shape(box, (150, 156, 165, 255))
    c.shape(rounded(6.5, 4, 23.5, 21, 3), WHITE)
    save(c, "checkbox.png")
    c = Canvas(30, 25)
    c.shape(box, BLUE)
    c.shape(either(segment(9.5, 12.5, 13.5, 16.5, 2.6), segment(13.5, 16.5, 20.5, 8.5, 2.6)), WHITE)
    save(c, "checkbox_checked.png")

    c = Canvas(40, 40)
    c.shape(disc(20, 20, 14), WHITE)
    c.shape(disc(20, 20, 12), (214, 48, 49, 255))
    c.shape(segment(13, 20, 27, 20, 3.5), WHITE)
    save(c, "Common.bundle", "Images", "Common", "list_remove.png")


if __name__ == "__main__":
    main()
