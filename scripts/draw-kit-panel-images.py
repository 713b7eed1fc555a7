#!/usr/bin/env python3
"""Draws the UI kit's panel background into resources/resLMUIKIT.bundle/Images/: "alertview_bg.png", the
frame of the kit's popover forms (a white panel with a dark rounded edge, stretched between caps of 67).
Uses the shape helpers of draw-browser-images.py. Run it again after changing a shape; the PNG files are
kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("shapes", os.path.join(HERE, "draw-browser-images.py"))
shapes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(shapes)
shapes.OUT = os.path.join(HERE, "..", "resources", "resLMUIKIT.bundle", "Images")
Canvas, rounded = shapes.Canvas, shapes.rounded

EDGE = (43, 43, 43, 255)
WHITE = (255, 255, 255, 255)


def main():
    c = Canvas(140, 140)
    c.shape(rounded(0, 0, 140, 140, 12), EDGE)
    c.shape(rounded(5, 5, 135, 135, 8), WHITE)
    c.save("alertview_bg.png")


if __name__ == "__main__":
    main()
