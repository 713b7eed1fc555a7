#!/usr/bin/env python3
"""Draws the quick-link grid's images (delete badge, add icon, default icon and the icons of the seeded
links), the own-link form's field and button backgrounds and the site directory's line and button
backgrounds into resources as PNG files, with the shape helpers of draw-browser-images.py. The PNG files are kept
in the tree; run this again after changing a shape.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
RESOURCES = os.path.join(HERE, "..", "resources")
Canvas, rounded, segment, either = shapes.Canvas, shapes.rounded, shapes.segment, shapes.either


def save(canvas, folder, name):
    path = os.path.join(RESOURCES, folder)
    os.makedirs(path, exist_ok=True)
    shapes.png(os.path.join(path, name), canvas.w, canvas.h, canvas.px)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def main():
    images = "StartViewResources.bundle/Images"
    c = Canvas(30, 30)
    c.shape(disc(15, 15, 13), (210, 40, 40, 255))
    c.shape(either(segment(10, 10, 20, 20, 2.6), segment(20, 10, 10, 20, 2.6)), (255, 255, 255, 255))
    save(c, images, "Delete.png")
    c = Canvas(68, 72)
    c.shape(rounded(4, 4, 64, 64, 10), (236, 238, 242, 255))
    c.shape(either(segment(34, 20, 34, 48, 5), segment(20, 34, 48, 34, 5)), (120, 126, 136, 255))
    save(c, images, "index_icon_add.png")
    c = Canvas(68, 72)
    c.shape(rounded(4, 4, 64, 64, 10), (150, 160, 175, 255))
    c.shape(disc(34, 34, 14), (230, 234, 240, 255))
    save(c, "", "QuickLink_default_icon.png")
    for key, color in (("news1", (200, 60, 50, 255)), ("video1", (60, 120, 210, 255)),
                       ("shopping1", (240, 150, 30, 255)), ("travel1", (40, 160, 90, 255))):
        c = Canvas(68, 72)
        c.shape(rounded(4, 4, 64, 64, 10), color)
        c.shape(rounded(18, 18, 50, 50, 6), (255, 255, 255, 200))
        save(c, images + "/QuickLinkIcons", "QuickLink_%s.png" % key)
    form_and_directory_images(images)


def framed(w, h, r, border, fill):
    c = Canvas(w, h)
    c.shape(rounded(0, 0, w, h, r), border)
    c.shape(rounded(1, 1, w - 1, h - 1, r - 1), fill)
    return c


def form_and_directory_images(images):
    save(framed(40, 60, 8, (196, 200, 206, 255), (255, 255, 255, 255)), images, "reader_textfield_bg.png")
    for name, top, bottom in (("reader_button_normal.png", (90, 170, 230, 255), (40, 120, 200, 255)),
                              ("reader_button_prsss.png", (40, 120, 200, 255), (20, 90, 160, 255)),
                              ("reader_button_disable.png", (200, 204, 210, 255), (170, 174, 180, 255))):
        c = Canvas(40, 40)
        c.gradient(rounded(0, 0, 40, 40, 8), top, bottom)
        save(c, images, name)
    save(framed(12, 12, 4, (214, 220, 228, 255), (247, 248, 250, 255)), images, "sitename_bg.png")
    save(framed(12, 12, 4, (120, 170, 215, 255), (214, 231, 246, 255)), images, "sitename_bg_pressed.png")
    c = Canvas(760, 1)
    c.shape(lambda x, y: x % 8 < 5, (180, 186, 194, 255))
    save(c, images, "index_dashline.png")


if __name__ == "__main__":
    main()
