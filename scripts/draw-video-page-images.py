#!/usr/bin/env python3
"""Draws the images of the start page's video page (StartViewResources.bundle/Images/videoshow) and of the
movie page (VideoResources.bundle/Images) as PNG files, with the shape helpers of draw-browser-images.py.
Run it again after changing a shape; the PNG files are kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
RES = os.path.join(HERE, "..", "resources")
Canvas, rounded, segment, polygon, either = shapes.Canvas, shapes.rounded, shapes.segment, shapes.polygon, shapes.either

BLUE = (5, 141, 233, 255)
ORANGE = (255, 125, 0, 255)
DARK = (53, 57, 68, 255)


def save(canvas, folder, name):
    path = os.path.join(RES, folder)
    os.makedirs(path, exist_ok=True)
    shapes.png(os.path.join(path, name), canvas.w, canvas.h, canvas.px)


rect, disc = shapes.rect, shapes.disc


def panel(w, h, top, bottom, radius, border=None):
    c = Canvas(w, h)
    if border:
        c.shape(rounded(0, 0, w, h, radius), border)
        c.gradient(rounded(1, 1, w - 1, h - 1, radius - 1), top, bottom)
    else:
        c.gradient(rounded(0, 0, w, h, radius), top, bottom)
    return c


def arrow(w, h, right, color):
    c = Canvas(w, h)
    c.shape(rounded(0, 0, w, h, 6), (0, 0, 0, 110))
    cx, cy = w / 2, h / 2
    if right:
        c.shape(either(segment(cx - 5, cy - 9, cx + 5, cy, 3), segment(cx + 5, cy, cx - 5, cy + 9, 3)), color)
    else:
        c.shape(either(segment(cx + 5, cy - 9, cx - 5, cy, 3), segment(cx - 5, cy, cx + 5, cy + 9, 3)), color)
    return c


def videoshow():
    folder = "StartViewResources.bundle/Images/videoshow"
    save(panel(17, 70, (250, 250, 252, 255), (238, 239, 242, 255), 4, (214, 216, 222, 255)), folder, "bg_channelview.png")
    save(panel(19, 34, (5, 141, 233, 255), (3, 110, 190, 255), 4), folder, "channel_press.png")
    save(panel(19, 34, (244, 245, 247, 255), (232, 233, 236, 255), 2), folder, "channel_normal.png")
    c = Canvas(19, 31)
    c.shape(rect(0, 30, 19, 31), (225, 226, 230, 255))
    save(c, folder, "bg_channelcategory_cell_normal.png")
    c = Canvas(19, 31)
    c.shape(rect(0, 0, 19, 31), (221, 236, 250, 255))
    save(c, folder, "bg_channelcategory_cell_press.png")
    for name, right, color in (("left_normal.png", False, (255, 255, 255, 230)), ("left_press.png", False, BLUE),
                               ("right_normal.png", True, (255, 255, 255, 230)), ("right_press.png", True, BLUE)):
        save(arrow(30, 50, right, color), folder, name)
    save(panel(39, 30, (0, 0, 0, 90), (0, 0, 0, 150), 4), folder, "bg_bottom.png")
    save(panel(37, 30, (255, 255, 255, 230), (230, 230, 230, 230), 4), folder, "bg_number_press.png")
    save(panel(37, 30, (0, 0, 0, 60), (0, 0, 0, 90), 4), folder, "bg_number_normal.png")
    for side in ("left", "right"):
        for state, color in (("normal", (255, 255, 255, 200)), ("press", BLUE)):
            save(arrow(15, 30, side == "right", color), folder, "%sIndicator_%s.png" % (side, state))
    c = Canvas(15, 48)
    c.gradient(rect(0, 0, 15, 48), (0, 0, 0, 60), (0, 0, 0, 170))
    save(c, folder, "bg_description.png")
    c = Canvas(30, 30)
    c.shape(disc(15, 15, 14), (255, 255, 255, 220))
    c.shape(polygon([(11, 8), (23, 15), (11, 22)]), ORANGE)
    save(c, folder, "description_indicator.png")
    c = Canvas(64, 40)
    c.gradient(rect(0, 0, 64, 40), (70, 74, 84, 255), (40, 43, 50, 255))
    c.shape(polygon([(26, 12), (40, 20), (26, 28)]), (255, 255, 255, 120))
    save(c, folder, "default_cover.png")
    c = Canvas(220, 60)
    c.shape(rounded(0, 6, 48, 54, 10), ORANGE)
    c.shape(polygon([(17, 18), (35, 30), (17, 42)]), (255, 255, 255, 255))
    for k, color in enumerate((BLUE, (217, 51, 51, 255), ORANGE)):
        c.shape(rounded(60 + 52 * k, 18, 104 + 52 * k, 42, 8), color)
    save(c, folder, "titleView.png")
    c = Canvas(20, 20)
    for k, h in enumerate((8, 14, 11)):
        c.shape(rect(2 + 6 * k, 18 - h, 6 + 6 * k, 18), ORANGE)
    save(c, folder, "top.png")
    save(panel(29, 61, (255, 255, 255, 255), (246, 247, 249, 255), 8, (180, 184, 192, 255)), folder, "search_edit_bg.png")
    for name, top, bottom in (("search_button.png", (255, 150, 40, 255), (240, 110, 0, 255)),
                              ("search_button_pressed.png", (230, 110, 0, 255), (200, 90, 0, 255))):
        c = panel(165, 61, top, bottom, 8)
        c.shape(either(shapes.ring(72, 27, 11, 3, 0, 360), segment(80, 35, 90, 45, 4)), (255, 255, 255, 255))
        save(c, folder, name)
    c = Canvas(20, 20)
    c.shape(either(shapes.ring(8, 8, 6, 2, 0, 360), segment(12, 12, 18, 18, 2.5)), (150, 154, 162, 255))
    save(c, folder, "mag.png")
    for name, color in (("logo_videosearch.png", ORANGE), ("logo_vexosearch.png", BLUE)):
        c = Canvas(20, 20)
        c.shape(rounded(0, 0, 20, 20, 4), color)
        c.shape(polygon([(7, 5), (15, 10), (7, 15)]), (255, 255, 255, 255))
        save(c, folder, name)


def movie():
    folder = "VideoResources.bundle/Images"
    c = Canvas(40, 50)
    c.gradient(rect(0, 0, 40, 50), (70, 74, 84, 255), (44, 47, 55, 255))
    save(c, folder, "movie_title.png")
    c = Canvas(40, 40)
    c.gradient(rect(0, 0, 40, 40), (232, 233, 236, 255), (206, 208, 214, 255))
    save(c, folder, "movie_tab_bg.png")
    save(panel(31, 30, (5, 141, 233, 255), (3, 110, 190, 255), 6), folder, "movie_tab_selcted.png")
    c = Canvas(60, 60)
    c.shape(rounded(4, 10, 56, 50, 6), (150, 154, 162, 255))
    c.shape(polygon([(24, 20), (40, 30), (24, 40)]), (255, 255, 255, 255))
    save(c, folder, "movie_default.png")
    save(panel(176, 240, (60, 63, 72, 255), (36, 38, 44, 255), 6), folder, "movie_pic_bg.png")
    save(panel(124, 163, (60, 63, 72, 255), (36, 38, 44, 255), 5), folder, "movie_picbg_small.png")
    save(arrow(30, 40, True, (255, 255, 255, 230)), folder, "movie_slide_right.png")
    save(arrow(30, 40, False, (255, 255, 255, 230)), folder, "movie_slide_left.png")
    for name, top, bottom in (("slide_bg_s.png", (44, 47, 55, 255), (30, 32, 38, 255)),
                              ("slide_bg_h.png", (30, 32, 38, 255), (44, 47, 55, 255))):
        c = Canvas(20, 20)
        c.gradient(rect(0, 0, 20, 20), top, bottom)
        save(c, folder, name)


def main():
    videoshow()
    movie()


if __name__ == "__main__":
    main()
