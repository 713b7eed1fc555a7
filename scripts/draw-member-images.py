#!/usr/bin/env python3
"""Draws the account screens' images into resources/VIP.bundle/Images/ as PNG files, with the shape
helpers of draw-browser-images.py. Run it again after changing a shape; the PNG files are kept in the tree.
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
OUT = os.path.join(HERE, "..", "resources", "VIP.bundle", "Images")


def save(canvas, name):
    shapes.png(os.path.join(OUT, name), canvas.w, canvas.h, canvas.px)


def button(name, w, h, top, bottom, edge):
    c = shapes.Canvas(w, h)
    c.gradient(shapes.rounded(0.5, 0.5, w - 0.5, h - 0.5, 5), top, bottom)
    c.shape(shapes.either(shapes.segment(5, 0.5, w - 5, 0.5, 1), shapes.segment(5, h - 0.5, w - 5, h - 0.5, 1)), edge)
    save(c, name)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, checked in (("selected.png", True), ("unselected.png", False)):
        c = shapes.Canvas(18, 18)
        c.shape(shapes.rounded(0.5, 0.5, 17.5, 17.5, 3), (120, 120, 120, 255))
        c.shape(shapes.rounded(1.5, 1.5, 16.5, 16.5, 2), (255, 255, 255, 255))
        if checked:
            c.shape(shapes.either(shapes.segment(4, 9, 8, 13, 2.4), shapes.segment(8, 13, 14, 5, 2.4)), (40, 140, 60, 255))
        save(c, name)
    button("login_normal.png", 140, 35, (80, 160, 240, 255), (30, 110, 210, 255), (20, 90, 180, 255))
    button("login_high.png", 140, 35, (30, 110, 210, 255), (80, 160, 240, 255), (20, 90, 180, 255))
    button("register_normal.png", 140, 35, (250, 250, 250, 255), (220, 220, 220, 255), (170, 170, 170, 255))
    button("register_high.png", 140, 35, (215, 215, 215, 255), (245, 245, 245, 255), (170, 170, 170, 255))
    button("logout_normal.png", 140, 35, (240, 110, 90, 255), (210, 60, 40, 255), (180, 50, 30, 255))
    button("logout_high.png", 140, 35, (210, 60, 40, 255), (240, 110, 90, 255), (180, 50, 30, 255))
    c = shapes.Canvas(36, 18)
    c.shape(shapes.polygon([(2, 9), (10, 3), (26, 3), (34, 9), (26, 15), (10, 15)]), (110, 110, 110, 255))
    c.shape(shapes.rounded(13, 4, 23, 14, 5), (255, 255, 255, 255))
    c.shape(shapes.rounded(15.5, 6.5, 20.5, 11.5, 2.5), (60, 60, 60, 255))
    save(c, "eyeIcon.png")
    for name, top, bottom in (("background_01.png", (90, 150, 220, 255), (40, 90, 170, 255)),
                              ("background_02.png", (245, 245, 245, 255), (215, 215, 215, 255))):
        c = shapes.Canvas(32, 32)
        c.gradient(lambda x, y: True, top, bottom)
        save(c, name)
    c = shapes.Canvas(64, 64)
    c.shape(shapes.rounded(0.5, 0.5, 63.5, 63.5, 8), (200, 205, 215, 255))
    c.shape(shapes.rounded(22, 12, 42, 32, 10), (250, 250, 250, 255))
    c.shape(shapes.rounded(12, 36, 52, 70, 18), (250, 250, 250, 255))
    save(c, "userPicture.png")
    c = shapes.Canvas(32, 32)
    c.shape(shapes.rounded(2, 6, 14, 12, 2), (230, 170, 50, 255))
    c.shape(shapes.rounded(2, 9, 30, 27, 2), (245, 190, 70, 255))
    save(c, "directoryIcon.png")
    c = shapes.Canvas(32, 32)
    c.shape(shapes.polygon([(6, 2), (20, 2), (26, 8), (26, 30), (6, 30)]), (150, 160, 175, 255))
    c.shape(shapes.polygon([(8, 4), (19, 4), (24, 9), (24, 28), (8, 28)]), (250, 250, 252, 255))
    c.shape(shapes.polygon([(13, 11), (13, 21), (21, 16)]), (70, 130, 210, 255))
    save(c, "fileIcon.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
