#!/usr/bin/env python3
"""Draws the images of the sliding left panel, its bookmark and history lists and its tool-bar button
(LeftPanelResources.bundle/Images), the add-to menu's icons and the pull-to-refresh arrow as PNG files, with the shape helpers of draw-browser-images.py.
Run it again after changing a shape; the PNG files are kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
RES = os.path.join(HERE, "..", "resources")
FOLDER = "LeftPanelResources.bundle/Images"
Canvas, rounded, segment, polygon, either, ring = (shapes.Canvas, shapes.rounded, shapes.segment, shapes.polygon,
                                                   shapes.either, shapes.ring)

WHITE = (255, 255, 255, 255)
# A light panel: its section names and title are black text.
PANEL = (236, 237, 240, 255)
ICON = (72, 76, 84, 255)
BLUE = (5, 141, 233, 255)


def save(canvas, name):
    path = os.path.join(RES, FOLDER)
    os.makedirs(path, exist_ok=True)
    shapes.png(os.path.join(path, name), canvas.w, canvas.h, canvas.px)


rect, disc = shapes.rect, shapes.disc


def filled(w, h, top, bottom=None):
    c = Canvas(w, h)
    c.gradient(rect(0, 0, w, h), top, bottom or top)
    return c


def ribbon(x0, y0, x1, y1):
    """A bookmark ribbon: a tall rectangle with a notch cut into its foot."""
    mx = (x0 + x1) / 2
    return polygon([(x0, y0), (x1, y0), (x1, y1), (mx, y1 - (x1 - x0) * 0.45), (x0, y1)])


def arrow(x0, x1, y, head):
    """A horizontal arrow from x0 to x1 (pointing at x1), 2 points thick."""
    d = 1 if x1 > x0 else -1
    return either(segment(x0, y, x1 - d * 2, y, 2),
                  polygon([(x1, y), (x1 - d * head, y - head * 0.7), (x1 - d * head, y + head * 0.7)]))


def user_center_picture():
    """The picture under the sign-in form: a tablet and a phone share their bookmarks through the cloud, so
    it reads as what an account brings, not as a button. No panel behind it: the popover shows through."""
    c = Canvas(280, 60)
    # The tablet (left) and the phone (right), outlined, with a ribbon on their screens.
    c.shape(rounded(44, 12, 76, 52, 4), ICON)
    c.shape(rounded(47, 16, 73, 46, 1), WHITE)
    c.shape(ribbon(56, 20, 64, 38), BLUE)
    c.shape(rounded(212, 18, 234, 52, 4), ICON)
    c.shape(rounded(214, 23, 232, 46, 1), WHITE)
    c.shape(ribbon(219, 27, 227, 41), BLUE)
    # The cloud in the middle, a white ribbon on it.
    c.shape(either(disc(128, 36, 11), disc(143, 28, 15), disc(157, 36, 11), rounded(117, 32, 168, 47, 7)), BLUE)
    c.shape(ribbon(138, 26, 148, 44), WHITE)
    # Arrows both ways between each device and the cloud.
    for a, b, y in ((84, 110, 28), (110, 84, 38), (174, 204, 28), (204, 174, 38)):
        c.shape(arrow(a, b, y, 5), (150, 154, 162, 255))
    return c


def main():
    # The tool-bar button, in the grey of the other tool-bar buttons, blue while pressed.
    for suffix, color in (("", (72, 76, 84, 255)), ("_pressed", BLUE)):
        c = Canvas(shapes.NAV_WIDTH, 44)
        c.shape(shapes.centred(ribbon(14, 10, 30, 34), shapes.NAV_WIDTH), color)
        save(c, "button_nav_bookmark%s.png" % suffix)

    # The panel, its header, its account area and the line between rows.
    # 301 wide: with the left cap of 150 the two caps fill the 300-point panel exactly (wider caps are
    # shrunk to fit, which leaves a seam where they meet).
    save(filled(301, 30, PANEL), "bg_left_panel.png")
    save(filled(20, 44, (250, 250, 252, 255), (226, 228, 232, 255)), "bg_left_panel_header.png")
    c = Canvas(300, 2)
    c.shape(rect(0, 0, 300, 1), (200, 203, 209, 255))
    c.shape(rect(0, 1, 300, 2), (252, 252, 253, 255))
    save(c, "bg_left_panel_separator.png")
    shadow = Canvas(9, 23)
    for x in range(9):
        shadow.shape(lambda px, py, x0=x: x0 <= px < x0 + 1, (0, 0, 0, int(110 * (1 - x / 9))))
    save(shadow, "left_shadow.png")
    mask = Canvas(53, 44)
    for x in range(53):
        mask.shape(lambda px, py, x0=x: x0 <= px < x0 + 1, (255, 255, 255, int(255 * x / 52)))
    save(mask, "left_mask.png")
    save(filled(20, 44, (214, 233, 250, 255)), "cell_press.png")
    save(filled(19, 25, (246, 246, 248, 255)), "bg_left_tableview_bg.png")
    save(filled(19, 44, (70, 74, 84, 255), (46, 49, 56, 255)), "bg_navi_bar.png")
    c = Canvas(21, 31)
    c.shape(rounded(0, 0, 21, 31, 5), (196, 199, 206, 255))
    c.shape(rounded(1, 1, 20, 30, 4), WHITE)
    save(c, "bg_left_input_box.png")
    # The clear button of the edit screens' fields: a grey disc with a white cross.
    c = Canvas(19, 19)
    c.shape(disc(9.5, 9.5, 9.5), (178, 178, 178, 255))
    c.shape(either(segment(6, 6, 13, 13, 2), segment(13, 6, 6, 13, 2)), WHITE)
    save(c, "button_clear_input.png")

    # The section buttons: history (a clock), local bookmarks (a ribbon), cloud bookmarks (a cloud) and
    # read later (a book), dark on the light panel.
    c = Canvas(30, 30)
    c.shape(ring(15, 15, 10, 2.4, 0, 360), ICON)
    c.shape(either(segment(15, 15, 15, 8, 2.2), segment(15, 15, 20, 17, 2.2)), ICON)
    save(c, "button_history.png")
    c = Canvas(30, 30)
    c.shape(ribbon(9, 5, 21, 26), ICON)
    save(c, "button_favorite_local.png")
    c = Canvas(30, 30)
    c.shape(either(disc(11, 17, 6), disc(18, 13, 8), rounded(5, 15, 26, 23, 4)), ICON)
    save(c, "button_favorite_web.png")
    c = Canvas(30, 30)
    c.shape(either(rounded(5, 7, 14, 24, 2), rounded(16, 7, 25, 24, 2)), ICON)
    save(c, "button_read_it_later.png")
    for name, color in (("read_it_later_normal.png", (150, 154, 162, 255)), ("read_it_later_selected.png", BLUE)):
        c = Canvas(30, 30)
        c.shape(either(rounded(5, 7, 14, 24, 2), rounded(16, 7, 25, 24, 2)), color)
        save(c, name)
    for name, right in (("bg_left_folder_arrow.png", True), ("bg_left_unfold_arrow.png", False)):
        c = Canvas(16, 16)
        if right:
            c.shape(either(segment(6, 3, 11, 8, 2), segment(11, 8, 6, 13, 2)), (150, 154, 162, 255))
        else:
            c.shape(either(segment(3, 6, 8, 11, 2), segment(8, 11, 13, 6, 2)), (150, 154, 162, 255))
        save(c, name)

    # List icons: a folder and a page.
    c = Canvas(28, 28)
    c.shape(either(rounded(3, 6, 13, 11, 2), rounded(3, 8, 25, 23, 2)), (243, 176, 52, 255))
    save(c, "bg_bookmark_folder.png")
    c = Canvas(28, 28)
    c.shape(ring(14, 14, 10, 2, 0, 360), (96, 140, 200, 255))
    c.shape(either(segment(4, 14, 24, 14, 1.6), segment(14, 4, 14, 24, 1.6)), (96, 140, 200, 255))
    save(c, "bg_bookmark_website_default.png")

    # The account area: the portrait button, the photo frame, the backs of the photo sources and the
    # sources of backups.
    for suffix, color in (("", (120, 125, 136, 255)), ("_pressed", BLUE)):
        c = Canvas(50, 50)
        c.shape(rounded(0, 0, 50, 50, 8), color)
        c.shape(either(disc(25, 19, 8), rounded(11, 30, 39, 44, 7)), WHITE)
        save(c, "button_login%s.png" % suffix)
    save(filled(137, 123, (236, 237, 240, 255)), "photo_bg.png")
    save(filled(60, 30, (120, 125, 136, 255)), "button_back_photo.png")
    save(filled(60, 30, (120, 125, 136, 255)), "button_back_camera.png")
    save(user_center_picture(), "usercenter.png")
    for name in ("bg_from_pc_lm.png", "bg_from_pc_chrome.png", "bg_from_phone.png", "bg_from_ipad.png"):
        c = Canvas(28, 28)
        c.shape(rounded(4, 5, 24, 23, 3), (120, 125, 136, 255))
        save(c, name)

    menu_and_pull_images()


def menu_and_pull_images():
    """The add-to menu's icons (local bookmark, cloud bookmark, read later; 30 x 30, in the grey of the
    "more" grid's icons) and the blue arrow of the list's pull-to-refresh header (30 x 55, pointing down; the
    header turns it), all at the top of resources/."""
    grey = (96, 102, 112, 255)
    cloud_gap = either(disc(18.5, 21.5, 5), disc(23, 18.5, 6), rounded(12.5, 18.5, 30, 27.5, 4))
    icons = {
        "toolbar_bookmark_local.png": lambda: ribbon(9, 4, 21, 26),
        "toolbar_bookmark_online.png": lambda: ribbon(6, 4, 16, 24),
        "toolbar_readitlater.png": lambda: either(rounded(4, 7, 14, 24, 2), rounded(16, 7, 26, 24, 2)),
    }
    for name, shape in icons.items():
        c = Canvas(30, 30)
        c.shape(shape(), grey)
        if name == "toolbar_bookmark_online.png":  # a cloud over the ribbon's foot, parted from it by a gap
            cloud = either(disc(18.5, 21.5, 3.5), disc(23, 18.5, 4.5), rounded(14, 20, 29, 26, 3))
            c.px = [(0, 0, 0, 0) if cloud_gap(x + 0.5, y + 0.5) else p for (x, y), p in
                    zip(((i % 30, i // 30) for i in range(900)), c.px)]
            c.shape(cloud, grey)
        if name == "toolbar_readitlater.png":  # the book's lines
            c.shape(either(*[segment(6.5, y, 11.5, y, 1.2) for y in (11, 15, 19)]), WHITE)
        shapes.png(os.path.join(RES, name), c.w, c.h, c.px)
    c = Canvas(30, 55)
    c.shape(either(segment(15, 4, 15, 44, 5), polygon([(4, 38), (26, 38), (15, 53)])), BLUE)
    shapes.png(os.path.join(RES, "blueArrow.png"), c.w, c.h, c.px)


if __name__ == "__main__":
    main()
