#!/usr/bin/env python3
"""Draws the top bar's images into resources/ as PNG files: the tool bar's background, back, forward and
"more" buttons and its go button; the address field's background, progress fill, add-to, QR, ticket-refresh
and video-download buttons; the suggestion rows' fade and fill arrow; the domain key row above the keyboard;
the search-engine strip's separators and the engine button's arrow; the ticket tip's icon.
Uses the shape helpers of draw-browser-images.py. Run it again after changing a shape; the PNG files are
kept in the tree.
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
Canvas, rounded, segment, polygon, either, ring, rect, disc = (shapes.Canvas, shapes.rounded, shapes.segment,
                                                                shapes.polygon, shapes.either, shapes.ring,
                                                                shapes.rect, shapes.disc)
NAV_WIDTH, centred = shapes.NAV_WIDTH, shapes.centred

WHITE = (255, 255, 255, 255)
# The bar's icons: grey at rest, blue while pressed, pale while disabled (as the home and bookmark buttons).
GREY = (72, 76, 84, 255)
BLUE = (5, 141, 233, 255)
DARK_BLUE = (0, 104, 178, 255)
PALE = (176, 180, 187, 255)
STATES = (("normal", GREY), ("pressed", BLUE), ("disable", PALE))
EDGE = (160, 165, 172, 255)


def outlined(w, h, radius, top, bottom, edge):
    """A rounded box with a vertical gradient and a one-point edge."""
    c = Canvas(w, h)
    c.shape(rounded(0, 0, w, h, radius), edge)
    c.gradient(rounded(1, 1, w - 1, h - 1, radius - 1), top, bottom)
    return c


def tool_bar():
    # Stretched sideways from a left cap of 4; 44 high like the bar. The top matches the selected tab's foot.
    c = Canvas(9, 44)
    c.gradient(rect(0, 0, 9, 44), (226, 229, 234, 255), (208, 212, 218, 255))
    c.shape(rect(0, 43, 9, 44), EDGE)
    c.save("bg_toolbar.png")

    # Drawn about x = 22; the buttons left of the address field are 35 wide, as the field's own buttons, so
    # that back, forward, home and bookmarks end where the add-to menu's popover points (x 160).
    arrow_left = either(segment(13, 22, 31, 22, 3), segment(13, 22, 21, 14, 3), segment(13, 22, 21, 30, 3))
    arrow_right = either(segment(13, 22, 31, 22, 3), segment(31, 22, 23, 14, 3), segment(31, 22, 23, 30, 3))
    dots = either(disc(13, 22, 2.8), disc(22, 22, 2.8), disc(31, 22, 2.8))
    for base, shape, width in (("button_nav_backforward", arrow_left, NAV_WIDTH),
                               ("button_nav_forward", arrow_right, NAV_WIDTH), ("button_more", dots, 44)):
        for state, color in STATES:
            c = Canvas(width, 44)
            c.shape(centred(shape, width), color)
            c.save(base + ("" if state == "normal" else "_" + state) + ".png")

    # The go button's background, stretched from a left cap of 9 to its 80 x 30 frame.
    outlined(19, 30, 5, (250, 250, 251, 255), (226, 229, 234, 255), EDGE).save("button_nav_go.png")


def address_field():
    # The field's box: caps of 16 each way, so the 32-high field shows both rounded ends whole.
    outlined(33, 33, 6, WHITE, WHITE, (150, 156, 165, 255)).save("bg_addressbar.png")
    # The progress fill: stretched from a left cap of 7, its start rounded like the field's box and clear of
    # its edge, with a brighter leading edge.
    c = Canvas(15, 30)
    c.shape(either(rounded(1, 0, 15, 30, 5), rect(7, 0, 15, 30)), (170, 205, 245, 255))
    c.shape(rect(13, 0, 15, 30), (120, 176, 238, 255))
    c.save("addressbar_progress.png")

    # Add-to: a star with a plus at its foot, 33 wide and the field's 32 high.
    star = polygon([(15 + (10 if i % 2 == 0 else 4.2) * math.sin(i * math.pi / 5),
                     16 - (10 if i % 2 == 0 else 4.2) * math.cos(i * math.pi / 5)) for i in range(10)])
    clear = disc(26, 25, 6)  # a gap around the plus
    plus = either(segment(26, 21, 26, 29, 2.4), segment(22, 25, 30, 25, 2.4))
    for suffix, color in (("normal", GREY), ("press", BLUE), ("disable", PALE)):
        c = Canvas(33, 32)
        c.shape(lambda x, y: star(x, y) and not clear(x, y), color)
        c.shape(plus, color)
        c.save("button_nav_share_%s.png" % suffix)

    # QR scan, 35 x 29: three finder squares and a scatter of modules.
    for suffix, color in (("normal", GREY), ("press", BLUE)):
        c = Canvas(35, 29)
        for x, y in ((9, 5), (20, 5), (9, 16)):
            c.shape(either(rect(x, y, x + 7, y + 1.5), rect(x, y + 5.5, x + 7, y + 7), rect(x, y, x + 1.5, y + 7),
                           rect(x + 5.5, y, x + 7, y + 7), rect(x + 2.5, y + 2.5, x + 4.5, y + 4.5)), color)
        c.shape(either(rect(20, 16, 22, 18), rect(24, 16, 26, 18), rect(22, 19, 24, 21), rect(20, 21, 22, 23),
                       rect(25, 21, 27, 23)), color)
        c.save("button_nav_qr_%s.png" % suffix)

    # Ticket refresh, 115 x 27, and video download, 95 x 25: blue pills holding a white sign.
    ticket = polygon([(14, 8), (34, 8), (34, 11.5), (32, 13.5), (34, 15.5), (34, 19), (14, 19), (14, 15.5),
                      (16, 13.5), (14, 11.5)])
    turn = either(ring(60, 13.5, 6, 2.2, 300, 230), polygon([(62, 4.5), (68, 7.5), (63, 11.5)]))
    lines = either(*[segment(78, y, 100, y, 2) for y in (9.5, 13.5, 17.5)])
    for name, fill in (("refreshTickets_Normal.png", BLUE), ("refreshTickets_Pressed.png", DARK_BLUE)):
        c = Canvas(115, 27)
        c.shape(rounded(0.5, 0.5, 114.5, 26.5, 12), fill)
        c.shape(either(ticket, turn, lines), WHITE)
        c.shape(segment(24, 9, 24, 18, 1), fill)  # the ticket's tear line
        c.save(name)
    film = rounded(10, 6, 32, 19, 2.5)
    play = polygon([(18, 9), (18, 16), (25, 12.5)])
    down = either(segment(56, 5, 56, 16, 2.4), segment(51, 12, 56, 17, 2.4), segment(61, 12, 56, 17, 2.4),
                  segment(50, 20, 62, 20, 2))
    for name, fill in (("downloadVideo_Normal.png", BLUE), ("downloadVideo_Pressed.png", DARK_BLUE)):
        c = Canvas(95, 25)
        c.shape(rounded(0.5, 0.5, 94.5, 24.5, 11), fill)
        c.shape(either(film, down, segment(70, 12.5, 84, 12.5, 2)), WHITE)
        c.shape(play, fill)
        c.save(name)


def suggestions_and_keys():
    # The fade over a long row's right end, 52 wide, stretched down from a top cap of 20.
    c = Canvas(52, 41)
    for x in range(52):
        c.shape(lambda px, py, x0=x: x0 <= px < x0 + 1, (255, 255, 255, int(255 * min(1, x / 30))))
    c.save("mask_urlsuggestion.png")
    # The arrow that copies a row into the field: up and to the left.
    c = Canvas(20, 20)
    c.shape(either(segment(5, 5, 15, 15, 2), segment(5, 5, 5, 12, 2), segment(5, 5, 12, 5, 2)),
            (140, 146, 156, 255))
    c.save("add_arrow.png")

    # The domain key row: a grey band 47 high (stretched to the row's width) and keys 35 high stretched from
    # a left cap of 8.
    c = Canvas(16, 47)
    c.gradient(rect(0, 0, 16, 47), (212, 216, 222, 255), (190, 195, 202, 255))
    c.shape(rect(0, 0, 16, 1), (150, 155, 162, 255))
    c.save("netkeyboard_bg.png")
    for name, face in (("netkeyboard_button.png", (252, 252, 253, 255)),
                       ("netkeyboard_button_pressed.png", (170, 176, 185, 255))):
        c = Canvas(17, 35)
        c.shape(rounded(0, 1, 17, 35, 5), (128, 133, 140, 255))
        c.shape(rounded(0, 0, 17, 34, 5), face)
        c.save(name)


def engines_and_tip():
    c = Canvas(7, 5)
    c.shape(polygon([(0, 0), (7, 0), (3.5, 5)]), (110, 116, 126, 255))
    c.save("searchEngineButtonDownArrow.png")
    # The strip's separator, as high as its 35-point buttons: a dark and a light column.
    c = Canvas(2, 35)
    c.shape(rect(0, 3, 1, 32), (196, 200, 206, 255))
    c.shape(rect(1, 3, 2, 32), WHITE)
    c.save("searchchange_line.png")
    # The pattern under the selected engine.
    c = Canvas(4, 2)
    c.shape(rect(0, 0, 4, 2), (26, 134, 226, 255))
    c.save("searchchange_slectedline.png")

    # The ticket tip's icon, 47 x 47: a ticket on a blue tile.
    c = Canvas(47, 47)
    c.shape(rounded(0, 0, 47, 47, 9), BLUE)
    c.shape(polygon([(9, 14), (38, 14), (38, 20), (35, 23.5), (38, 27), (38, 33), (9, 33), (9, 27), (12, 23.5),
                     (9, 20)]), WHITE)
    c.shape(either(*[segment(18, y, 30, y, 1.6) for y in (19.5, 23.5, 27.5)]), BLUE)
    c.save("tipsIcon.png")


def main():
    tool_bar()
    address_field()
    suggestions_and_keys()
    engines_and_tip()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
