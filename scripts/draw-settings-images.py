#!/usr/bin/env python3
"""Draws the settings screens' about picture (resources/about.png): the application's mark on a pale band,
540 wide like the settings sheet and 340 high, leaving room for the version line laid under it. Uses the
mark of draw-video-component-images.py. Run it again after changing a shape; the PNG file is kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("marks", os.path.join(HERE, "draw-video-component-images.py"))
marks = importlib.util.module_from_spec(spec)
spec.loader.exec_module(marks)
shapes = marks.shapes


def main():
    w, h, n = 540, 340, 128
    c = shapes.Canvas(w, h)
    # The band is a plain vertical blend, written row by row (a sampled gradient is slow at this size).
    top, bottom = (240, 244, 249), (255, 255, 255)
    c.px = [tuple(t + (b - t) * y / (h - 1) for t, b in zip(top, bottom)) + (255,) for y in range(h) for _ in range(w)]
    mark = marks.icon(n)
    x0, y0 = (w - n) // 2, 110
    for y in range(n):
        for x in range(n):
            r, g, b, a = mark.px[y * n + x]
            i = (y0 + y) * w + x0 + x
            k = a / 255
            c.px[i] = tuple(mark_c * k + band_c * (1 - k) for mark_c, band_c in zip((r, g, b), c.px[i][:3])) + (255,)
    shapes.png(os.path.join(marks.RES, "about.png"), c.w, c.h, c.px)


if __name__ == "__main__":
    main()
