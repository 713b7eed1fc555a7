#!/usr/bin/env python3
"""Draws the browser movie player's images (TFMoviePlayer.bundle, TFVolumeControl.bundle) into resources/.

It uses the shape helpers of draw-browser-images.py. Run it again after changing a shape; the PNG files are
kept in the tree.
"""
import importlib.util
import math
import os

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("browser_images", os.path.join(_here, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(shapes)
Canvas, rounded, polygon, segment, either = shapes.Canvas, shapes.rounded, shapes.polygon, shapes.segment, shapes.either

WHITE = (255, 255, 255, 255)
BLUE = (51, 153, 255, 255)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def save(c, name):
    os.makedirs(os.path.join(shapes.OUT, os.path.dirname(name)), exist_ok=True)
    c.save(name)


def symbol(name, size, draw, alpha):
    c = Canvas(size, size)
    draw(c, size, (255, 255, 255, alpha))
    save(c, name)


def play(c, s, colour):
    c.shape(polygon([(s * 0.3, s * 0.2), (s * 0.8, s * 0.5), (s * 0.3, s * 0.8)]), colour)


def pause(c, s, colour):
    c.shape(either(rounded(s * 0.25, s * 0.2, s * 0.42, s * 0.8, 2), rounded(s * 0.58, s * 0.2, s * 0.75, s * 0.8, 2)),
            colour)


def previous(c, s, colour):
    c.shape(either(polygon([(s * 0.75, s * 0.25), (s * 0.35, s * 0.5), (s * 0.75, s * 0.75)]),
                   rounded(s * 0.22, s * 0.25, s * 0.32, s * 0.75, 1)), colour)


def following(c, s, colour):
    c.shape(either(polygon([(s * 0.25, s * 0.25), (s * 0.65, s * 0.5), (s * 0.25, s * 0.75)]),
                   rounded(s * 0.68, s * 0.25, s * 0.78, s * 0.75, 1)), colour)


def zoom(c, s, colour):
    w = 2.2
    c.shape(either(segment(s * 0.2, s * 0.2, s * 0.42, s * 0.42, w), segment(s * 0.58, s * 0.58, s * 0.8, s * 0.8, w),
                   segment(s * 0.2, s * 0.2, s * 0.38, s * 0.2, w), segment(s * 0.2, s * 0.2, s * 0.2, s * 0.38, w),
                   segment(s * 0.8, s * 0.8, s * 0.62, s * 0.8, w), segment(s * 0.8, s * 0.8, s * 0.8, s * 0.62, w)),
            colour)


def speaker(c, s, colour, muted):
    body = polygon([(4, 12), (10, 12), (17, 6), (17, 27), (10, 21), (4, 21)])
    c.shape(body, colour)
    if muted:
        c.shape(either(segment(20, 12, 28, 21, 2), segment(28, 12, 20, 21, 2)), colour)
    else:
        for r in (6, 10):
            c.shape(lambda x, y, r=r: abs(math.hypot(x - 17, y - 16.5) - r) <= 1 and x > 19, colour)


def bar(name, w, h, top, bottom):
    c = Canvas(w, h)
    c.gradient(lambda x, y: True, top, bottom)
    save(c, name)


def main():
    b = "TFMoviePlayer.bundle/"
    for state, alpha in (("normal", 255), ("pressed", 160), ("disabled", 70)):
        symbol(b + "bg_play_" + state + ".png", 54, play, alpha)
        symbol(b + "bg_pause_" + state + ".png", 54, pause, alpha)
        symbol(b + "bg_previous_" + state + ".png", 40, previous, alpha)
        symbol(b + "bg_next_" + state + ".png", 40, following, alpha)
    symbol(b + "play.png", 30, play, 255)
    symbol(b + "pause.png", 30, pause, 255)
    symbol(b + "bg_zoom_normal.png", 30, zoom, 255)
    symbol(b + "bg_zoom_pressed.png", 30, zoom, 160)

    c = Canvas(80, 80)
    c.shape(circle(40, 40, 38), (0, 0, 0, 140))
    c.shape(lambda x, y: abs(math.hypot(x - 40, y - 40) - 36) <= 1.5, WHITE)
    play(c, 80, WHITE)
    save(c, b + "playVideo.png")

    bar(b + "bg_top.png", 8, 40, (40, 40, 40, 230), (10, 10, 10, 230))
    bar(b + "bg_bottom_up.png", 8, 46, (40, 40, 40, 230), (20, 20, 20, 230))
    bar(b + "bg_bottom_down.png", 8, 54, (20, 20, 20, 230), (0, 0, 0, 230))
    bar(b + "bg_progress.png", 4, 6, BLUE, (30, 110, 220, 255))
    bar(b + "bg_progress_remain.png", 4, 6, (200, 200, 200, 255), (160, 160, 160, 255))
    bar(b + "bg_pick_line.png", 3, 1, (90, 90, 90, 255), (90, 90, 90, 255))
    bar(b + "playerBackground.png", 8, 8, (30, 30, 30, 255), (10, 10, 10, 255))
    for name, size in (("bg_progress_scrub.png", 22), ("scrubberKnob.png", 18)):
        c = Canvas(size, size)
        c.shape(circle(size / 2, size / 2, size / 2 - 1), WHITE)
        save(c, b + name)
    for name, fill in (("bg_back_normal.png", (60, 60, 60, 230)), ("bg_back_pressed.png", (100, 100, 100, 230))):
        c = Canvas(64, 30)
        c.shape(either(polygon([(0, 15), (12, 1), (12, 29)]), rounded(10, 1, 63, 29, 5)), fill)
        save(c, b + name)
    for name, fill in (("bg_player_btn_normal.png", (60, 60, 60, 230)),
                       ("bg_player_btn_pressed.png", (100, 100, 100, 230))):
        c = Canvas(16, 42)
        c.shape(rounded(0, 4, 15, 38, 6), fill)
        save(c, b + name)
    c = Canvas(44, 44)
    c.shape(rounded(0, 0, 43, 43, 12), (20, 20, 20, 220))
    save(c, b + "bg_pick.png")
    c = Canvas(12, 16)
    c.shape(polygon([(1, 1), (11, 8), (1, 15)]), (106, 197, 255, 255))
    save(c, b + "bg_pick_arrow.png")
    c = Canvas(120, 170)
    c.gradient(lambda x, y: True, (60, 60, 60, 255), (25, 25, 25, 255))
    play(c, 120, (255, 255, 255, 200))
    save(c, b + "play.png")
    for name, size in (("wildcatNoContentVideos.png", 60), ("wildcatNoContentVideos@2x.png", 120)):
        c = Canvas(size, size)
        c.shape(rounded(size * 0.1, size * 0.2, size * 0.9, size * 0.75, size * 0.06), (120, 120, 120, 255))
        c.shape(rounded(size * 0.16, size * 0.26, size * 0.84, size * 0.69, size * 0.03), (40, 40, 40, 255))
        c.shape(rounded(size * 0.35, size * 0.8, size * 0.65, size * 0.85, 1), (120, 120, 120, 255))
        save(c, b + name)

    v = "TFVolumeControl.bundle/"
    for name, alpha, muted in (("bg_volume_normal.png", 255, False), ("bg_volume_pressed.png", 160, False),
                               ("bg_volume_mute_normal.png", 255, True), ("bg_volume_mute_pressed.png", 160, True)):
        c = Canvas(31, 33)
        speaker(c, 33, (255, 255, 255, alpha), muted)
        save(c, v + name)
    c = Canvas(20, 20)
    c.shape(circle(10, 10, 9), WHITE)
    save(c, v + "bg_volume_scrub.png")
    bar(v + "bg_volume_progress.png", 4, 4, BLUE, BLUE)
    bar(v + "bg_volume_remain.png", 4, 4, (200, 200, 200, 255), (200, 200, 200, 255))


if __name__ == "__main__":
    main()
