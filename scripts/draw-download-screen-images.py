#!/usr/bin/env python3
"""Draws the download screens' row buttons, cloud mark and edit tool bar images into
resources/NetTask.bundle/Images/ (Common/ for both devices, iPad/ and iPhone/ for the sized ones) as PNG
files, with the shape helpers of draw-browser-images.py. The PNG files are kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
s = importlib.util.module_from_spec(spec)
spec.loader.exec_module(s)
OUT = os.path.join(HERE, "..", "resources", "NetTask.bundle", "Images")

WHITE = (255, 255, 255, 255)
GREEN = (90, 180, 60, 255)
ORANGE = (240, 150, 40, 255)
GREY = (130, 136, 146, 255)
BLUE = (40, 120, 220, 255)


def save(canvas, folder, name):
    os.makedirs(os.path.join(OUT, folder), exist_ok=True)
    s.png(os.path.join(OUT, folder, name), canvas.w, canvas.h, canvas.px)


def disc(colour, mark, folder, name, size=40):
    c = s.Canvas(size, size)
    c.shape(s.rounded(1, 1, size - 1, size - 1, size / 2 - 1), colour)
    if mark:
        c.shape(mark(size), WHITE)
    save(c, folder, name)


def arrow(n):
    return s.either(s.segment(n / 2, n * 0.25, n / 2, n * 0.6, 3),
                    s.polygon([(n * 0.3, n * 0.55), (n * 0.7, n * 0.55), (n / 2, n * 0.78)]))


def pause(n):
    return s.either(s.segment(n * 0.4, n * 0.28, n * 0.4, n * 0.72, 4), s.segment(n * 0.6, n * 0.28, n * 0.6, n * 0.72, 4))


def dots(n):
    return s.either(*[s.rounded(n * x - 2.5, n / 2 - 2.5, n * x + 2.5, n / 2 + 2.5, 2.5) for x in (0.3, 0.5, 0.7)])


def bolt(n):
    return s.polygon([(n * 0.55, n * 0.18), (n * 0.3, n * 0.55), (n * 0.48, n * 0.55), (n * 0.42, n * 0.82),
                      (n * 0.7, n * 0.42), (n * 0.52, n * 0.42)])


def cloud(w, h):
    return s.either(s.rounded(0, h * 0.45, w, h, h * 0.27), s.rounded(w * 0.15, h * 0.2, w * 0.55, h * 0.8, h * 0.3),
                    s.rounded(w * 0.4, 0, w * 0.85, h * 0.75, h * 0.37))


def cloud_mark(n):
    """A cloud in the middle of an n-point button."""
    shape = cloud(n * 0.56, n * 0.36)
    return lambda x, y: shape(x - n * 0.22, y - n * 0.32)


def tabs(folder, w, h):
    c = s.Canvas(w, h)
    c.gradient(s.rounded(0.5, 0.5, w - 0.5, h - 0.5, 8), (70, 74, 82, 255), (40, 43, 50, 255))
    save(c, folder, "tabButton_bg.png")
    c = s.Canvas(w // 2 - 4, h - 4)
    c.gradient(s.rounded(0.5, 0.5, w // 2 - 4.5, h - 4.5, 7), (90, 160, 235, 255), (40, 110, 200, 255))
    save(c, folder, "tabButton_highlighted_item_bg.png")


def thumbnails(folder, n):
    c = s.Canvas(n, n)
    c.shape(s.rounded(0.5, 0.5, n - 0.5, n - 0.5, n * 0.12), (210, 214, 220, 255))
    c.shape(s.rounded(3, 3, n - 3, n - 3, n * 0.1), (248, 249, 250, 255))
    save(c, folder, "thumbnail_frame.png")
    glyphs = (
        ("thumbnail_video.png", BLUE, s.polygon([(n * 0.38, n * 0.3), (n * 0.38, n * 0.7), (n * 0.7, n * 0.5)])),
        ("thumbnail_music.png", ORANGE, s.either(s.rounded(n * 0.3, n * 0.58, n * 0.48, n * 0.74, n * 0.08),
                                                 s.segment(n * 0.46, n * 0.66, n * 0.46, n * 0.28, 2),
                                                 s.segment(n * 0.46, n * 0.28, n * 0.66, n * 0.36, 2))),
        ("thumbnail_pictures.png", GREEN, s.polygon([(n * 0.25, n * 0.72), (n * 0.45, n * 0.4), (n * 0.58, n * 0.58),
                                                     (n * 0.66, n * 0.48), (n * 0.78, n * 0.72)])),
        ("thumbnail_unknown.png", GREY, s.either(*[s.rounded(n * x - n * 0.05, n / 2 - n * 0.05, n * x + n * 0.05,
                                                             n / 2 + n * 0.05, n * 0.05) for x in (0.32, 0.5, 0.68)])),
    )
    for name, colour, glyph in glyphs:
        c = s.Canvas(n, n)
        c.shape(s.rounded(0.5, 0.5, n - 0.5, n - 0.5, n * 0.12), (236, 239, 243, 255))
        c.shape(glyph, colour)
        save(c, folder, name)


def main():
    tabs("iPad", 240, 32)
    tabs("iPhone", 192, 30)
    thumbnails("Common", 44)
    disc(GREEN, arrow, "Common", "btn_download.png")
    disc(ORANGE, arrow, "Common", "btn_download_slow.png")
    disc(GREY, dots, "Common", "btn_download_wait.png")
    disc(GREY, pause, "Common", "btn_download_suspended.png")
    disc(BLUE, bolt, "Common", "btn_Accelerate.png")
    disc(GREY, bolt, "Common", "btn_AccelerateNo.png")
    # A running download's pause button, and the button that sends a file to cloud storage.
    disc(GREEN, pause, "Common", "btn_DownloadPause.png")
    disc(BLUE, cloud_mark, "Common", "btn_Cloud-storage.png")
    for name, colour in (("btn_bg.png", (235, 238, 242, 255)), ("btn_bg_h.png", (200, 208, 220, 255))):
        c = s.Canvas(40, 40)
        c.shape(s.rounded(0, 0, 40, 40, 6), colour)
        save(c, "Common", name)
    for folder, scale in (("iPad", 1.0), ("iPhone", 0.75)):
        w, h = int(24 * scale), int(16 * scale)
        c = s.Canvas(w, h)
        c.shape(cloud(w, h), BLUE)
        save(c, folder, "cloud.png")
        bw, bh = int(150 * scale), int(36 * scale)
        for name, top, bottom in (("Cloud_Storage_normal.png", (120, 180, 240, 255), (50, 120, 210, 255)),
                                  ("Cloud_Storage_press.png", (50, 120, 210, 255), (30, 80, 160, 255)),
                                  ("delete_normal.png", (240, 120, 110, 255), (200, 60, 50, 255)),
                                  ("delete_press.png", (200, 60, 50, 255), (150, 40, 30, 255))):
            c = s.Canvas(bw, bh)
            c.gradient(s.rounded(0.5, 0.5, bw - 0.5, bh - 0.5, 5), top, bottom)
            save(c, folder, name)
        t = int(20 * scale)
        c = s.Canvas(t, t)
        c.shape(s.either(s.segment(t * 0.2, t * 0.22, t * 0.8, t * 0.22, 2),
                         s.polygon([(t * 0.27, t * 0.3), (t * 0.73, t * 0.3), (t * 0.66, t * 0.95), (t * 0.34, t * 0.95)])),
                WHITE)
        save(c, folder, "Trash.png")


if __name__ == "__main__":
    main()
