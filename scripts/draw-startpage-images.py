#!/usr/bin/env python3
"""Draws the start page's images into resources/StartViewResources.bundle (home button, tab bar strip,
tiles, undo bar, quick-link table pieces, and the seed navigation resources' buttons, logos and section
icons) as PNG files, with the shape helpers of draw-browser-images.py. The logos carry their site's name
(the title of its entry in the seed utility_websites.plist), set by ImageMagick in a CJK font. Run it again
after changing a shape; the PNG files are kept in the tree.
"""
import importlib.util
import os
import plistlib
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
BUNDLE = os.path.join(HERE, "..", "resources", "StartViewResources.bundle")
Canvas, rounded, segment, polygon, either = shapes.Canvas, shapes.rounded, shapes.segment, shapes.polygon, shapes.either


def save(canvas, folder, name):
    path = os.path.join(BUNDLE, folder)
    os.makedirs(path, exist_ok=True)
    shapes.png(os.path.join(path, name), canvas.w, canvas.h, canvas.px)


rect, disc = shapes.rect, shapes.disc


def home_buttons():
    for name, color in (("button_nav_home.png", (70, 76, 86, 255)), ("button_nav_home_pressed.png", (0, 150, 230, 255)),
                        ("button_nav_home_disable.png", (170, 174, 180, 255))):
        c = Canvas(shapes.NAV_WIDTH, 44)
        roof = either(segment(10, 22, 22, 11, 2.6), segment(22, 11, 34, 22, 2.6))
        body = either(segment(14, 21, 14, 33, 2.4), segment(30, 21, 30, 33, 2.4), segment(14, 33, 30, 33, 2.4))
        c.shape(shapes.centred(either(roof, body, rect(19.5, 26, 24.5, 33)), shapes.NAV_WIDTH), color)
        save(c, "Images", name)


def bar_and_icons():
    c = Canvas(64, 52)
    c.gradient(rect(0, 0, 64, 52), (252, 252, 253, 255), (232, 234, 238, 255))
    c.shape(rect(0, 0, 64, 1), (200, 204, 210, 255))
    save(c, "Images", "navi_slide_bg.png")
    c = Canvas(60, 60)
    c.gradient(rounded(0, 0, 60, 30, 10), (255, 255, 255, 110), (255, 255, 255, 20))
    save(c, "Images", "index_icon_highlight.png")
    c = Canvas(60, 60)
    c.shape(rounded(0, 0, 60, 60, 10), (0, 0, 0, 70))
    save(c, "Images", "index_icon_pressed.png")
    c = Canvas(70, 15)
    for r, a in ((30, 20), (24, 30), (16, 40)):
        c.shape(lambda x, y, r=r: ((x - 35) / r) ** 2 + ((y - 7.5) / (r / 5)) ** 2 <= 1, (0, 0, 0, a))
    save(c, "Images", "index_icon_shadow.png")


def most_visit():
    folder = "Images/MostVisit_related"
    c = Canvas(40, 40)
    c.shape(rounded(0.5, 0.5, 39.5, 39.5, 7), (196, 200, 206, 255))
    c.shape(rounded(1.5, 1.5, 38.5, 38.5, 6), (255, 255, 255, 255))
    save(c, folder, "mv_channel_bg.png")
    # An empty slot: a free tile opens nothing, so it shows no sign that invites a tap.
    c = Canvas(209, 132)
    c.shape(rect(0, 0, 209, 132), (236, 238, 241, 255))
    save(c, folder, "mv_channel_default.png")
    c = Canvas(209, 132)
    c.shape(rect(0, 0, 209, 132), (250, 250, 251, 255))
    c.shape(rect(0, 0, 209, 18), (226, 229, 234, 255))
    for y in (34, 46, 58, 70):
        c.shape(rect(16, y, 150 if y != 58 else 110, y + 5), (226, 229, 234, 255))
    save(c, folder, "bg_blank_dial.png")
    c = Canvas(20, 42)
    c.shape(rounded(0, 0, 20, 42, 4), (214, 196, 120, 255))
    c.shape(rounded(1, 1, 19, 41, 3), (255, 246, 204, 255))
    save(c, folder, "mv_undo_bg.png")
    for name, top, bottom in (("mv_undo_button.png", (255, 255, 255, 255), (232, 226, 200, 255)),
                              ("mv_undo_button_pressed.png", (226, 218, 186, 255), (246, 240, 216, 255))):
        c = Canvas(12, 32)
        c.shape(rounded(0, 0, 12, 32, 4), (190, 176, 120, 255))
        c.gradient(rounded(1, 1, 11, 31, 3), top, bottom)
        save(c, folder, name)
    for name, color in (("mv_undo_close.png", (150, 132, 80, 255)), ("mv_undo_close_pressed.png", (90, 76, 40, 255))):
        c = Canvas(24, 24)
        c.shape(either(segment(7, 7, 17, 17, 2.2), segment(17, 7, 7, 17, 2.2)), color)
        save(c, folder, name)


def quick_link_pieces():
    folder = "SVQuickLink"
    c = Canvas(24, 89)
    c.shape(rounded(0.5, 0.5, 23.5, 88.5, 5), (214, 217, 222, 255))
    c.shape(rounded(1.5, 1.5, 22.5, 87.5, 4), (255, 255, 255, 255))
    save(c, folder, "navi_table_bg.png")
    c = Canvas(4, 1)
    c.shape(rect(0, 0, 2, 1), (210, 213, 218, 255))
    save(c, folder, "navi_table_line.png")
    # Link cells: a hairline on the right between cells, lighter at the row's ends.
    for name, w, line in (("navi_table_middle.png", 24, True), ("navi_table_right_top.png", 26, False),
                          ("navi_table_right_bottom.png", 26, False), ("navi_table_left_top.png", 48, True),
                          ("navi_table_left_bottom.png", 48, True), ("navi_table_last.png", 26, True)):
        c = Canvas(w, 43)
        if line:
            c.shape(rect(w - 1, 10, w, 33), (226, 229, 234, 255))
        save(c, folder, name)


LOGO_COLOURS = [(52, 120, 246), (234, 67, 53), (251, 188, 5), (52, 168, 83), (142, 68, 173),
                (22, 160, 133), (230, 126, 34), (41, 128, 185), (192, 57, 43), (127, 140, 141)]


LOGO_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"


def name_on_logo(path, title, x, size):
    """Sets the site's name into the logo file at x, vertically centred, in the font size given."""
    subprocess.run(["convert", path, "(", "-background", "none", "-fill", "#3a3d42", "-font", LOGO_FONT,
                    "-pointsize", str(size), "label:" + title, ")",
                    "-gravity", "west", "-geometry", "+%d+0" % x, "-composite", path], check=True)


def seed_resources():
    folder = "copy"
    c = Canvas(52, 68)
    c.gradient(rect(0, 0, 52, 68), (255, 255, 255, 255), (240, 242, 245, 255))
    save(c, folder, "utility_button_bg.png")
    with open(os.path.join(BUNDLE, folder, "utility_websites.plist"), "rb") as f:
        titles = {entry["logo"]: entry["title"] for entry in plistlib.load(f)}
    for i, (r, g, b) in enumerate(LOGO_COLOURS):
        for suffix, scale in (("", 1), ("@2x", 2)):
            # The widest name, six characters, just fits beside the mark.
            c = Canvas(112 * scale, 44 * scale)
            s = scale
            c.shape(rounded(2 * s, 12 * s, 22 * s, 32 * s, 5 * s), (r, g, b, 255))
            c.shape(disc(12 * s, 22 * s, 4.5 * s), (255, 255, 255, 230))
            name = "logo_%d%s.png" % (i + 1, suffix)
            save(c, folder, name)
            name_on_logo(os.path.join(BUNDLE, folder, name), titles["logo_%d.png" % (i + 1)], 27 * s, 14 * s)
    for i, (r, g, b) in enumerate(LOGO_COLOURS[:4]):
        for suffix, scale in (("", 1), ("_retina", 2)):
            c = Canvas(32 * scale, 32 * scale)
            c.shape(disc(16 * scale, 16 * scale, 15 * scale), (r, g, b, 255))
            c.shape(disc(16 * scale, 16 * scale, 7 * scale), (255, 255, 255, 230))
            save(c, folder, "section_%d%s.png" % (i + 1, suffix))


def main():
    home_buttons()
    bar_and_icons()
    most_visit()
    quick_link_pieces()
    seed_resources()


if __name__ == "__main__":
    main()
