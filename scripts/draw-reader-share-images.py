#!/usr/bin/env python3
"""Draws the pictures of the reader's article tool bar (back, comment, share, download, full screen), of the
channel page (title line and mark, add-channel button, backdrop tile, story separators and placeholder) and of
the microblog screens (picture viewer buttons, comment panel caps and shadow, dash tiles, default avatar and
picture, the editor's camera button, navigation bar and bar buttons) into resources/. Run it again after changing a shape; the PNG files
are kept in the tree.
"""
import math
import os

from pngshapes import cover, png, rrect, stroke, pen, ring, union

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
READER = os.path.join(RES, "ReaderLibraryResources.bundle", "Images")
TOOLBAR = os.path.join(READER, "Toolbar")
WEIBO = os.path.join(READER, "WeiboImage")
START = os.path.join(RES, "StartViewResources.bundle", "Images")

# The tool bars lie on the white page; the viewer's buttons on a dark plate.
TOOL = (100, 100, 106, 255)
TOOL_PRESSED = (40, 130, 200, 255)
ICON = (235, 235, 235, 255)


def disc(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) - r


def cut(shape, hole):
    return lambda px, py: max(shape(px, py), -hole(px, py))


def over(layers):
    """Paints (shape, colour) layers bottom to top into an RGBA pixel."""
    def pixel(px, py):
        r = g = b = a = 0.0
        for shape, colour in layers:
            k = cover(shape(px, py)) * colour[3] / 255
            na = a * (1 - k) + k
            if na > 0:
                r = (r * a * (1 - k) + colour[0] * k) / na
                g = (g * a * (1 - k) + colour[1] * k) / na
                b = (b * a * (1 - k) + colour[2] * k) / na
            a = na
        return (r, g, b, a * 255)
    return pixel


def toolbar_pair(name, shape, normal=TOOL):
    """A 60 x 47 tool-bar button picture in the normal and the pressed colour."""
    png(os.path.join(TOOLBAR, name + "_normal.png"), 60, 47, over([(shape, normal)]))
    png(os.path.join(TOOLBAR, name + "_pressed.png"), 60, 47, over([(shape, TOOL_PRESSED)]))


def draw_toolbar():
    back = pen([(36, 13), (24, 23.5), (36, 34)], 3.5)
    toolbar_pair("rss_backward", back)
    # The picture story's bar lies on black.
    toolbar_pair("pic_backward", union(ring(30, 23.5, 14, 2.5), pen([(33, 16), (26, 23.5), (33, 31)], 3)), ICON)
    bubble = union(cut(rrect(15, 11, 30, 20, 6), rrect(17.5, 13.5, 25, 15, 4)), pen([(22, 30), (20, 37), (28, 30)], 2.5))
    png(os.path.join(TOOLBAR, "rss_show_comment.png"), 60, 47, over([
        (bubble, TOOL), (pen([(21, 18), (39, 18)], 2), TOOL), (pen([(21, 24), (34, 24)], 2), TOOL)]))
    toolbar_pair("weibo_detail_comment", union(bubble, pen([(26, 21), (34, 21)], 2.5), pen([(30, 17), (30, 25)], 2.5)))
    share = union(pen([(36, 14), (20, 14), (17, 17), (17, 33), (20, 36), (38, 36), (41, 33), (41, 26)], 2.5),
                  pen([(28, 27), (43, 12)], 2.5), pen([(35, 11), (44, 11), (44, 20)], 2.5))
    toolbar_pair("rss_share", share)
    download = union(pen([(30, 10), (30, 29)], 3), pen([(22, 22), (30, 30), (38, 22)], 3),
                     pen([(17, 29), (17, 36), (43, 36), (43, 29)], 2.5))
    toolbar_pair("pic_download", download, ICON)
    outward = union(pen([(17, 19), (17, 12), (24, 12)], 2.5), pen([(36, 12), (43, 12), (43, 19)], 2.5),
                    pen([(43, 28), (43, 35), (36, 35)], 2.5), pen([(24, 35), (17, 35), (17, 28)], 2.5),
                    pen([(18, 13), (25, 20)], 2), pen([(42, 13), (35, 20)], 2),
                    pen([(42, 34), (35, 27)], 2), pen([(18, 34), (25, 27)], 2))
    toolbar_pair("rss_full", outward)
    inward = union(pen([(18, 19), (25, 19), (25, 12)], 2.5), pen([(35, 12), (35, 19), (42, 19)], 2.5),
                   pen([(42, 28), (35, 28), (35, 35)], 2.5), pen([(25, 35), (25, 28), (18, 28)], 2.5),
                   pen([(17, 11), (24, 18)], 2), pen([(43, 11), (36, 18)], 2),
                   pen([(43, 36), (36, 29)], 2), pen([(17, 36), (24, 29)], 2))
    toolbar_pair("rss_unfull", inward)
    # The picture story's full-screen pictures, light on its black bar (pressed ones are shared).
    png(os.path.join(TOOLBAR, "pic_full_normal.png"), 60, 47, over([(outward, ICON)]))
    png(os.path.join(TOOLBAR, "pic_unfull_normal.png"), 60, 47, over([(inward, ICON)]))

    # The page tool bar: the channel list, the refresh arrow with its new-post marks, the send pencil.
    listing = union(*[pen([(17, y), (19, y)], 3) for y in (15, 23.5, 32)],
                    *[pen([(24, y), (43, y)], 2.5) for y in (15, 23.5, 32)])
    toolbar_pair("rss_channel", listing)
    arc = lambda px, py: max(ring(30, 23.5, 10, 2.5)(px, py), -(py - 23.5) - (px - 30) * 0.2 - 2) \
        if px >= 30 or py >= 23.5 else ring(30, 23.5, 10, 2.5)(px, py)
    refresh = union(arc, pen([(34, 9), (40, 13.5), (34, 18)], 2.5))
    toolbar_pair("rss_refresh", refresh)
    pencil = union(pen([(20, 35), (22, 28), (37, 13), (42, 18), (27, 33), (20, 35)], 2.5), pen([(34, 16), (39, 21)], 2))
    png(os.path.join(TOOLBAR, "rss_comment_normal.png"), 60, 47, over([(pencil, TOOL)]))
    png(os.path.join(TOOLBAR, "new.png"), 12, 12, over([
        (disc(6, 6, 5.5), (255, 255, 255, 255)), (disc(6, 6, 4.5), (226, 60, 50, 255))]))
    png(os.path.join(TOOLBAR, "number_bg.png"), 27, 22, over([
        (rrect(0.5, 0.5, 26, 21, 10.5), (255, 255, 255, 255)), (rrect(2, 2, 23, 18, 9), (226, 60, 50, 255))]))


def draw_viewer():
    """The picture viewer's button column: 44 x 44 buttons on a dark stretchable plate."""
    plate = (40, 40, 40, 200)
    png(os.path.join(READER, "picview_containerbg.png"), 60, 11, over([(rrect(0, 0, 60, 11, 4), plate)]))
    lens = ring(19, 19, 9, 2.5)
    handle = pen([(26, 26), (35, 35)], 4)
    png(os.path.join(READER, "btnzoomin.png"), 44, 44, over([
        (union(lens, handle, pen([(14, 19), (24, 19)], 2.5), pen([(19, 14), (19, 24)], 2.5)), ICON)]))
    png(os.path.join(READER, "btnzoomout.png"), 44, 44, over([
        (union(lens, handle, pen([(14, 19), (24, 19)], 2.5)), ICON)]))
    png(os.path.join(READER, "btnimgsave.png"), 44, 44, over([
        (union(pen([(22, 8), (22, 27)], 3), pen([(14, 20), (22, 28), (30, 20)], 3),
               pen([(9, 27), (9, 35), (35, 35), (35, 27)], 2.5)), ICON)]))
    png(os.path.join(READER, "btnpreviewquit.png"), 44, 44, over([
        (union(pen([(13, 13), (31, 31)], 3.5), pen([(31, 13), (13, 31)], 3.5)), ICON)]))


def draw_comments():
    """The comment panel's caps and shadow, the avatar column's cap, the dash tiles, the default avatar."""
    panel = (248, 248, 248, 255)
    edge = (205, 205, 205, 255)
    png(os.path.join(READER, "comment_top.png"), 325, 12, over([
        (rrect(0, 0, 325, 24, 6), edge), (rrect(1, 1, 323, 24, 5), panel)]))
    png(os.path.join(READER, "comment_bottom.png"), 325, 12, over([
        (rrect(0, -12, 325, 24, 6), edge), (rrect(1, -12, 323, 23, 5), panel)]))
    # A shadow falling to the left of the panel: dark at its right edge, gone at its left.
    png(os.path.join(READER, "conmment_shadow.png"), 12, 100,
        lambda px, py: (0, 0, 0, 90 * (px / 12) ** 2))
    png(os.path.join(RES, "comment_top.png"), 84, 10, over([(rrect(0, 0, 84, 20, 5), (225, 225, 225, 255))]))
    dash = (170, 170, 170, 255)
    png(os.path.join(START, "line_v.png"), 1, 6, lambda px, py: dash if py < 3 else (0, 0, 0, 0))
    png(os.path.join(START, "line_h.png"), 6, 1, lambda px, py: dash if px < 3 else (0, 0, 0, 0))
    person = union(disc(24, 18, 8), cut(disc(24, 46, 17), lambda px, py: 38 - py))
    png(os.path.join(RES, "touxiang_48.png"), 48, 48, over([
        (rrect(0, 0, 48, 48, 4), (214, 214, 214, 255)), (cut(person, lambda px, py: -rrect(0, 0, 48, 48, 4)(px, py)),
                                                        (250, 250, 250, 255))]))


def draw_pictures():
    """The post picture's placeholder and the editor's camera button."""
    mountain = lambda px, py: max(py - 60, abs(px - 40) * 0.9 - (py - 28))
    hill = lambda px, py: max(py - 60, abs(px - 66) * 1.1 - (py - 38))
    png(os.path.join(RES, "pic_default.png"), 100, 75, over([
        (rrect(0, 0, 100, 75, 3), (226, 226, 226, 255)),
        (union(mountain, hill), (190, 190, 190, 255)), (disc(74, 20, 7), (200, 200, 200, 255))]))
    for name, body in (("Camera.png", (90, 90, 90, 255)), ("Camera_pressed.png", (50, 120, 190, 255))):
        png(os.path.join(WEIBO, name), 90, 90, over([
            (rrect(3, 3, 84, 84, 8), (236, 236, 236, 255)),
            (cut(rrect(3, 3, 84, 84, 8), rrect(5, 5, 80, 80, 7)), (190, 190, 190, 255)),
            (rrect(25, 34, 40, 27, 5), body), (rrect(37, 29, 16, 8, 2), body),
            (disc(45, 47, 8.5), (236, 236, 236, 255)), (disc(45, 47, 5.5), body)]))


def draw_editor_bar():
    """The post editor's navigation bar backdrop (stretched from a left cap of 18) and its cancel and send
    buttons' plates (stretched from caps of 17 and 15 to 50 x 30)."""
    top, bottom = (252, 250, 246), (224, 220, 212)
    def bar(px, py):
        if py >= 43:
            return (190, 186, 178, 255)
        t = py / 43
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
    png(os.path.join(WEIBO, "navigationbar_bg.png"), 37, 44, bar)
    plate = rrect(0.5, 0.5, 34, 30, 6)
    rim = cut(plate, rrect(1.5, 1.5, 32, 28, 5))
    for name, fill, edge in (("cancel_normal.png", (138, 132, 122, 255), (104, 98, 90, 255)),
                             ("cancel_pressed.png", (104, 98, 90, 255), (76, 72, 66, 255)),
                             ("btn_normal.png", (64, 146, 214, 255), (36, 104, 166, 255)),
                             ("btn_pressed.png", (40, 112, 176, 255), (24, 80, 136, 255)),
                             ("btn_disable.png", (226, 226, 226, 255), (190, 190, 190, 255))):
        png(os.path.join(WEIBO, name), 35, 31, over([(plate, fill), (rim, edge)]))


def draw_channel_page():
    """The channel page's title line (stretched from a left cap of 5 to the page's width, 3 high), the name
    button's pressed plate (left cap 5), its drop-down mark (14 x 14), the add-channel button, the page's
    backdrop tile, the stories' separator and their picture placeholder."""
    png(os.path.join(READER, "channel_topline.png"), 11, 3,
        lambda px, py: ((190, 190, 194, 255), (222, 222, 226, 255), (244, 244, 246, 255))[int(py)])
    png(os.path.join(READER, "channel_name_pressed.png"), 11, 50, over([(rrect(0, 0, 11, 50, 5), (0, 0, 0, 28))]))
    png(os.path.join(READER, "channel_tip.png"), 14, 14, over([(pen([(3, 5), (7, 9.5), (11, 5)], 2.2), TOOL)]))
    plus = union(ring(22, 22, 15, 2.5), pen([(22, 14), (22, 30)], 2.5), pen([(14, 22), (30, 22)], 2.5))
    for name, colour in (("addfavor_normal.png", TOOL), ("addfavor_pressed.png", TOOL_PRESSED)):
        png(os.path.join(READER, name), 44, 44, over([(plus, colour)]))
    # A faint weave, repeated as the page's backdrop.
    png(os.path.join(READER, "rssmain_bg.png"), 4, 4,
        lambda px, py: (236, 236, 240, 255) if (int(px) + int(py)) % 4 == 0 else (244, 244, 246, 255))
    png(os.path.join(RES, "bg_rss_separator.png"), 8, 2,
        lambda px, py: (214, 214, 218, 255) if py < 1 else (238, 238, 240, 255))
    hills = union(lambda px, py: max(py - 64, abs(px - 48) * 0.9 - (py - 30)),
                  lambda px, py: max(py - 64, abs(px - 76) * 1.1 - (py - 40)))
    png(os.path.join(RES, "bg_cell_default.png"), 120, 80, over([
        (rrect(0, 0, 120, 80, 3), (232, 232, 234, 255)), (hills, (200, 200, 204, 255)),
        (disc(88, 22, 7), (208, 208, 212, 255))]))


def main():
    draw_toolbar()
    draw_channel_page()
    draw_viewer()
    draw_comments()
    draw_pictures()
    draw_editor_bar()


if __name__ == "__main__":
    main()
