#!/usr/bin/env python3
"""Draws the two pictures of postvane's client chooser as 24-bit BMP files,
with the shapes and the canvas of the program's other pictures
(data/resources/draw_pictures.py).

Usage: draw_pictures.py <output folder>

  image2.bmp  the envelope at the top right of the chooser
  image1.bmp  the name band at the bottom of the chooser
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'resources'))
import draw_pictures as shapes  # noqa: E402


def envelope(size):
    c = shapes.Canvas(size, size, shapes.WHITE)
    top, bottom = size // 4, size - size // 4
    c.rect(2, top, size - 3, bottom, shapes.PAPER)
    c.frame(2, top, size - 3, bottom, shapes.NAVY)
    middle = (top + bottom) // 2 + 2
    c.line(2, top, size // 2, middle, shapes.NAVY, 2)
    c.line(size - 3, top, size // 2, middle, shapes.NAVY, 2)
    c.line(2, bottom, size // 2 - 6, middle - 4, shapes.BLUE)
    c.line(size - 3, bottom, size // 2 + 6, middle - 4, shapes.BLUE)
    c.circle(size - 10, top + 2, 6, shapes.ORANGE)
    return c


def band(width, height, caption, scale):
    c = shapes.Canvas(width, height, shapes.WHITE)
    c.gradient(shapes.NAVY, shapes.BLUE)
    c.text((width - shapes.text_width(caption, scale)) // 2, (height - 7 * scale) // 2, caption, shapes.WHITE,
           scale)
    return c


def pictures():
    yield 'image2', envelope(48)
    yield 'image1', band(500, 36, 'POSTVANE MAIL', 3)


def main():
    return shapes.save_pictures(sys.argv, __doc__, pictures)


if __name__ == '__main__':
    sys.exit(main())
