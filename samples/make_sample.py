#!/usr/bin/python3
"""Writes samples/sample.pdf, the document that ./build.sh converts after a
build: three Letter pages of filled and stroked paths in several colours
(no text, so the pages show the same with any set of fonts).

Needs python3-reportlab. Run from any folder:
    /usr/bin/python3 samples/make_sample.py
"""

import math
import os

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))

COLOURS = [
    (0.85, 0.10, 0.10),
    (0.95, 0.55, 0.05),
    (0.95, 0.85, 0.10),
    (0.20, 0.65, 0.20),
    (0.10, 0.45, 0.85),
    (0.45, 0.20, 0.70),
]


def colour_bars(c, width, height):
    """Page 1: a row of filled bars, each with a dark outline."""
    bar = (width - 144) / len(COLOURS)
    for i, (r, g, b) in enumerate(COLOURS):
        c.setFillColorRGB(r, g, b)
        c.setStrokeColorRGB(r * 0.5, g * 0.5, b * 0.5)
        c.setLineWidth(3)
        x = 72 + i * bar
        c.rect(x + 4, 200, bar - 8, height - 400 - i * 40, stroke=1, fill=1)


def pentagram(c, cx, cy, radius):
    """A five-pointed star drawn as one self-crossing line, so that the two
    fill rules differ: nonzero fills the middle, even-odd leaves it empty."""
    path = c.beginPath()
    for k in range(5):
        angle = math.pi / 2 + k * 4 * math.pi / 5
        x, y = cx + radius * math.cos(angle), cy + radius * math.sin(angle)
        if k == 0:
            path.moveTo(x, y)
        else:
            path.lineTo(x, y)
    path.close()
    return path


def curves_and_stars(c, width, height):
    """Page 2: circles, two pentagrams (nonzero and even-odd) and Bezier waves."""
    for i, (r, g, b) in enumerate(COLOURS):
        c.setFillColorRGB(r, g, b)
        c.circle(120 + i * 75, height - 140, 32, stroke=0, fill=1)
    c.setFillColorRGB(0.10, 0.45, 0.85)
    c.drawPath(pentagram(c, width / 2 - 130, height / 2, 120), stroke=0, fill=1,
               fillMode=1)  # nonzero
    c.setFillColorRGB(0.85, 0.10, 0.10)
    c.drawPath(pentagram(c, width / 2 + 130, height / 2, 120), stroke=0, fill=1,
               fillMode=0)  # even-odd
    c.setLineWidth(6)
    for i, (r, g, b) in enumerate(COLOURS):
        c.setStrokeColorRGB(r, g, b)
        y = 120 + i * 22
        c.bezier(72, y, 200, y + 60, 400, y - 60, width - 72, y)


def grid_and_dashes(c, width, height):
    """Page 3: a checkerboard, dashed frames and round-capped lines."""
    cell = 36
    for row in range(8):
        for column in range(8):
            if (row + column) % 2 == 0:
                c.setFillColorRGB(0.15, 0.15, 0.15)
            else:
                c.setFillColorRGB(*COLOURS[(row * 3 + column) % len(COLOURS)])
            c.rect(162 + column * cell, 280 + row * cell, cell, cell, stroke=0, fill=1)
    c.setStrokeColorRGB(0.20, 0.65, 0.20)
    c.setLineWidth(4)
    c.setDash([12, 6])
    c.rect(60, 60, width - 120, height - 120, stroke=1, fill=0)
    c.setDash([])
    c.setLineCap(1)
    c.setLineWidth(14)
    for i, (r, g, b) in enumerate(COLOURS):
        c.setStrokeColorRGB(r, g, b)
        c.line(110 + i * 70, 110, 150 + i * 70, 200)


def main():
    path = os.path.join(HERE, "sample.pdf")
    width, height = letter
    c = canvas.Canvas(path, pagesize=letter, invariant=1)
    c.setTitle("Morvenda sample")
    for draw in (colour_bars, curves_and_stars, grid_and_dashes):
        draw(c, width, height)
        c.showPage()
    c.save()
    print("wrote", path)


if __name__ == "__main__":
    main()
