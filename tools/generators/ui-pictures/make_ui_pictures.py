#!/usr/bin/env python3
"""Draws the instrument plug-ins' built-in control pictures and the demo instruments' window
backgrounds.

    python3 tools/generators/ui-pictures/make_ui_pictures.py [REPOSITORY]

Writes, under REPOSITORY (default: the repository this script is in):
- assets/instrument_ui/: the film strips compiled into the plug-ins: smooth_knob_medium.png
  (128 frames of 40 x 40, the pointer turning from -135 to +135 degrees), toggle_switch_2_way.png
  (2 frames of 32 x 32, on then off) and vertical_slider.png (128 frames of 16 x 40, the handle
  rising from the bottom);
- assets/instruments/<product>/assets/: background.png (600 x 400) and its double-resolution
  variant background@2x.png (1200 x 800), the editor's window background of each edition, and
  window_panel.png (800 x 800) with window_panel@2x.png, the demo window's background picture: a
  translucent rounded panel with a header band and a dotted grid, clear in a margin around it, so
  that the window's fill colour, border and rounded corners show beside it.

Plain Python (no imaging library): the output is the same, byte for byte, on every run.
"""

import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, rows, channels):
    """rows: one bytes object per row, `channels` bytes a pixel (3 RGB, 4 RGBA)."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw.extend(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if channels == 4 else 2
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) \
        + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def clamp01(value):
    return 0.0 if value < 0.0 else 1.0 if value > 1.0 else value


def over(bottom, colour, coverage):
    """Straight-alpha RGBA `colour` at `coverage` over the RGBA float pixel `bottom`."""
    a = clamp01(coverage) * colour[3]
    out_a = a + bottom[3] * (1.0 - a)
    if out_a <= 0.0:
        return [0.0, 0.0, 0.0, 0.0]
    rgb = [(colour[i] * a + bottom[i] * bottom[3] * (1.0 - a)) / out_a for i in range(3)]
    return rgb + [out_a]


def to_bytes(pixel):
    return bytes(int(round(clamp01(c) * 255.0)) for c in pixel)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


BODY = (0.23, 0.24, 0.27, 1.0)
RIM = (0.55, 0.57, 0.62, 1.0)
POINTER = (0.96, 0.62, 0.22, 1.0)
TRACK = (0.12, 0.12, 0.14, 1.0)


def knob_strip():
    size, frames = 40, 128
    rows = []
    for frame in range(frames):
        angle = math.radians(-135.0 + 270.0 * frame / (frames - 1))
        tip = (20.0 + 13.0 * math.sin(angle), 20.0 - 13.0 * math.cos(angle))
        base = (20.0 + 5.0 * math.sin(angle), 20.0 - 5.0 * math.cos(angle))
        for y in range(size):
            row = bytearray()
            for x in range(size):
                cx, cy = x + 0.5, y + 0.5
                d = math.hypot(cx - 20.0, cy - 20.0)
                pixel = [0.0, 0.0, 0.0, 0.0]
                pixel = over(pixel, RIM, 18.5 - d + 0.5)
                pixel = over(pixel, BODY, 17.0 - d + 0.5)
                line = segment_distance(cx, cy, base[0], base[1], tip[0], tip[1])
                pixel = over(pixel, POINTER, 1.6 - line + 0.5)
                row.extend(to_bytes(pixel))
            rows.append(bytes(row))
    return size, size * frames, rows


def toggle_strip():
    size = 32
    rows = []
    for frame in range(2):
        # The on frame comes first, as the toggle shows the upper frame when on.
        knob_y = 10.0 if frame == 0 else 22.0
        lit = frame == 0
        for y in range(size):
            row = bytearray()
            for x in range(size):
                cx, cy = x + 0.5, y + 0.5
                pixel = [0.0, 0.0, 0.0, 0.0]
                slot = segment_distance(cx, cy, 16.0, 10.0, 16.0, 22.0)
                pixel = over(pixel, POINTER if lit else TRACK, 8.0 - slot + 0.5)
                pixel = over(pixel, RIM, 6.5 - math.hypot(cx - 16.0, cy - knob_y) + 0.5)
                row.extend(to_bytes(pixel))
            rows.append(bytes(row))
    return size, size * 2, rows


def slider_strip():
    width, height, frames = 16, 40, 128
    rows = []
    for frame in range(frames):
        handle_y = 34.0 - 28.0 * frame / (frames - 1)
        for y in range(height):
            row = bytearray()
            for x in range(width):
                cx, cy = x + 0.5, y + 0.5
                pixel = [0.0, 0.0, 0.0, 0.0]
                track = segment_distance(cx, cy, 8.0, 4.0, 8.0, 36.0)
                pixel = over(pixel, TRACK, 2.0 - track + 0.5)
                filled = segment_distance(cx, cy, 8.0, handle_y, 8.0, 36.0)
                pixel = over(pixel, POINTER, 1.0 - filled + 0.5)
                handle = segment_distance(cx, cy, 3.5, handle_y, 12.5, handle_y)
                pixel = over(pixel, RIM, 2.5 - handle + 0.5)
                row.extend(to_bytes(pixel))
            rows.append(bytes(row))
    return width, height * frames, rows


def background(scale, accent):
    """A dark vertical gradient under a lighter header band, framed by an accent line of one
    point, with a fine dotted grid (one pixel a dot at either scale, so the variant carries the
    finer detail)."""
    width, height = 600 * scale, 400 * scale
    header = 48 * scale
    rows = []
    for y in range(height):
        t = y / (height - 1)
        if y < header:
            base = (0.20, 0.21, 0.24)
        else:
            base = (0.13 - 0.05 * t, 0.135 - 0.05 * t, 0.15 - 0.05 * t)
        row = bytearray()
        frame_row = y < scale or y >= height - scale
        for x in range(width):
            if frame_row or x < scale or x >= width - scale or header - scale <= y < header:
                colour = accent
            elif y >= header and x % (20 * scale) == 10 * scale and y % (20 * scale) == 10 * scale:
                colour = (0.32, 0.33, 0.37)
            else:
                colour = base
            row.extend(bytes(int(round(c * 255.0)) for c in colour))
        rows.append(bytes(row))
    return width, height, rows


def rounded_box_distance(px, py, left, top, right, bottom, radius):
    """Signed distance from the point to the edge of the rounded rectangle (negative inside)."""
    qx = abs(px - (left + right) / 2.0) - ((right - left) / 2.0 - radius)
    qy = abs(py - (top + bottom) / 2.0) - ((bottom - top) / 2.0 - radius)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius


def window_panel(scale, accent):
    """A translucent dark panel with rounded corners, inset 10 points from every edge, with a
    header band edged by the accent and a dotted grid; clear outside the panel."""
    width, height = 800 * scale, 800 * scale
    inset, radius, header = 10 * scale, 8 * scale, 44 * scale
    left, top, right, bottom = inset, inset, width - inset, height - inset
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            coverage = clamp01(0.5 - rounded_box_distance(px, py, left, top, right, bottom, radius))
            if coverage <= 0.0:
                row.extend(b"\0\0\0\0")
                continue
            if py < top + header:
                colour = (0.22, 0.23, 0.27, 0.92)
            elif top + header <= py < top + header + scale:
                colour = accent + (1.0,)
            elif (x - left) % (20 * scale) == 10 * scale and (y - top) % (20 * scale) == 10 * scale:
                colour = (0.36, 0.37, 0.41, 0.9)
            else:
                t = (py - top) / (bottom - top)
                colour = (0.12 - 0.04 * t, 0.125 - 0.04 * t, 0.14 - 0.04 * t, 0.82)
            row.extend(to_bytes(over([0.0, 0.0, 0.0, 0.0], colour, coverage)))
        rows.append(bytes(row))
    return width, height, rows


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    controls = os.path.join(root, "assets", "instrument_ui")

    for name, draw in (("smooth_knob_medium.png", knob_strip), ("toggle_switch_2_way.png", toggle_strip),
                       ("vertical_slider.png", slider_strip)):
        width, height, rows = draw()
        write_png(os.path.join(controls, name), width, height, rows, 4)

    for product, accent in (("Sonivault Ravu", (0.96, 0.55, 0.20)), ("Sonivault Dadi", (0.25, 0.78, 0.72))):
        folder = os.path.join(root, "assets", "instruments", product, "assets")
        for scale, name in ((1, "background.png"), (2, "background@2x.png")):
            width, height, rows = background(scale, accent)
            write_png(os.path.join(folder, name), width, height, rows, 3)
        for scale, name in ((1, "window_panel.png"), (2, "window_panel@2x.png")):
            width, height, rows = window_panel(scale, accent)
            write_png(os.path.join(folder, name), width, height, rows, 4)


if __name__ == "__main__":
    main()
