#!/usr/bin/env python3
"""Draws the web-video download images (tool bar button frames, badge, flying picture, list row pictures,
panel) into resources/ as PNG files, with the shape helpers of draw-browser-images.py. The PNG files are kept
in the tree.
"""
import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "draw_browser_images", os.path.join(os.path.dirname(os.path.abspath(__file__)), "draw-browser-images.py"))
d = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(d)
Canvas, rounded, segment, polygon, either, ring = d.Canvas, d.rounded, d.segment, d.polygon, d.either, d.ring

GREY = (110, 116, 126, 255)
BLUE = (40, 120, 220, 255)


def arrow(cx, top, bottom, width):
    return either(segment(cx, top, cx, bottom - 3, width),
                  polygon([(cx - 6, bottom - 6), (cx + 6, bottom - 6), (cx, bottom)]))


def main():
    # Tool bar button: an arrow dropping into a tray, five frames.
    for i in range(1, 6):
        c = Canvas(24, 24)
        c.shape(either(segment(3, 17, 3, 21, 2), segment(3, 21, 21, 21, 2), segment(21, 17, 21, 21, 2)), GREY)
        c.shape(arrow(12, 1 + i, 11 + i, 2.5), BLUE if i > 1 else GREY)
        c.save("download_%d.png" % i)
    # Its pressed and disabled pictures.
    for name, tray, mark in (("download_pressed.png", (60, 64, 70, 255), (20, 80, 170, 255)),
                             ("download_disable.png", (190, 194, 200, 255), (190, 194, 200, 255))):
        c = Canvas(24, 24)
        c.shape(either(segment(3, 17, 3, 21, 2), segment(3, 21, 21, 21, 2), segment(21, 17, 21, 21, 2)), tray)
        c.shape(arrow(12, 2, 12, 2.5), mark)
        c.save(name)
    c = Canvas(12, 14)
    c.shape(rounded(0, 0, 12, 14, 6), (220, 40, 40, 255))
    c.save("custom_numbg.png")
    # The picture that flies from a page video to the tool bar button when a download is queued.
    c = Canvas(28, 28)
    c.shape(rounded(0, 0, 28, 28, 14), BLUE)
    c.shape(either(arrow(14, 5, 20, 3), segment(7, 23, 21, 23, 2.5)), (255, 255, 255, 255))
    c.save("download_fly.png")

    # Row pictures.
    c = Canvas(26, 31)
    c.shape(rounded(1, 1, 25, 30, 3), (90, 96, 104, 255))
    c.shape(polygon([(10, 10), (10, 21), (19, 15.5)]), (255, 255, 255, 255))
    c.save("download_video_icon.png")
    states = {
        "qianjin.png": (BLUE, arrow(8.5, 3, 14, 2)),
        "chenggong.png": ((40, 170, 80, 255), either(segment(4, 9, 7.5, 12.5, 2), segment(7.5, 12.5, 13, 5, 2))),
        "zanting.png": ((240, 150, 30, 255), either(segment(6.5, 5, 6.5, 12, 2), segment(10.5, 5, 10.5, 12, 2))),
        "shibai.png": ((220, 50, 50, 255), either(segment(5, 5, 12, 12, 2), segment(12, 5, 5, 12, 2))),
    }
    for name, (fill, mark) in states.items():
        c = Canvas(17, 17)
        c.shape(rounded(0, 0, 17, 17, 8.5), fill)
        c.shape(mark, (255, 255, 255, 255))
        c.save(name)
    for name, mark in (("download_pause", either(segment(12.5, 9, 12.5, 21, 3), segment(18.5, 9, 18.5, 21, 3))),
                       ("download_play", polygon([(12, 8), (12, 22), (22, 15)])),
                       ("download_continue", either(ring(15.5, 15, 7, 2.5, 300, 240), polygon([(20, 4), (24, 10), (17, 11)])))):
        for suffix, fill in (("", GREY), ("_pressed", (60, 64, 70, 255))):
            c = Canvas(31, 30)
            c.shape(ring(15.5, 15, 13.5, 1.5, 0, 360), fill)
            c.shape(mark, fill)
            c.save(name + suffix + ".png")
    for name, fill in (("download_progress_bg.png", (214, 218, 224, 255)), ("download_progress.png", BLUE)):
        c = Canvas(12, 6)
        c.shape(rounded(0, 0, 12, 6, 3), fill)
        c.save(name)

    # The panel over native video views.
    c = Canvas(68, 60)
    c.shape(rounded(0, 0, 68, 60, 8), (20, 22, 26, 200))
    c.save("video_download_bg.png")
    c = Canvas(48, 1)
    c.shape(lambda x, y: True, (120, 124, 130, 255))
    c.save("video_download_line.png")
    c = Canvas(12, 12)
    c.shape(rounded(0, 0, 12, 12, 4), (255, 255, 255, 90))
    c.save("video_download_mask.png")
    for name, fill in (("video_btn_download.png", (240, 240, 240, 255)), ("video_btn_download_pressed.png", BLUE)):
        c = Canvas(32, 32)
        c.shape(either(arrow(16, 3, 22, 3), segment(5, 27, 27, 27, 3)), fill)
        c.save(name)
    for name, fill in (("video_btn_shot.png", (240, 240, 240, 255)), ("video_btn_shot_pressed.png", BLUE),
                       ("video_btn_shot_disable.png", (120, 120, 120, 255))):
        c = Canvas(32, 32)
        c.shape(either(rounded(3, 9, 29, 27, 3), rounded(11, 5, 21, 10, 1.5)), fill)
        c.shape(ring(16, 18, 5, 2, 0, 360), (20, 22, 26, 255))
        c.save(name)

    # The one-time tips: a callout pointing up and right at the panel's download button.
    c = Canvas(220, 90)
    c.shape(either(rounded(0, 14, 220, 90, 10), polygon([(190, 0), (178, 16), (206, 16)])), (30, 34, 40, 230))
    c.shape(either(arrow(30, 30, 74, 3), segment(14, 78, 46, 78, 3)), BLUE)
    for i in range(4):
        c.shape(rounded(64, 34 + 12 * i, 200 - 24 * (i % 2), 40 + 12 * i, 3), (200, 204, 210, 255))
    c.save("video_download_wizard_tips.png")


if __name__ == "__main__":
    main()
