#!/usr/bin/env python3
"""Draws the skin pictures of the compressor, stop-and-reverse, tape-stop, delay, filter, reverb,
grain stretch, panner and ToneBox editors.

    python3 tools/generators/effect-skins/make_effect_skins.py [ASSETS_FOLDER]

Writes into ASSETS_FOLDER/editor_effects (default: the repository's assets/editor_effects):
compressor_two/ the panel, the two knob film strips and the four faces of the presence switch;
stop_reverse/ its panel; vinyl_stop/ its panel and the knob's indicator; delay/ and filter/ (drawn
by delay_filter_skins.py beside this file); reverb/ its panel, knob
faces and pointers; grainstretch/ its panel, the speed knob's face, the frequency knob's face and
the two faces of the fade switch; panner/ its panel, knob face and pointer; tonebox/ its panel.
Every picture is drawn
at twice the size it shows, with plain Python (no imaging library), so the output is the same,
byte for byte, on every run.
"""

import math
import os
import struct
import sys
import zlib

import delay_filter_skins

# The compressor's colour (0xffff443f) and the editors' greys.
ACCENT = (255, 68, 63)
STOP_REVERSE = (143, 161, 175)
TAPE_STOP = (155, 155, 212)
PANEL_TOP = (70, 70, 72)
PANEL_BOTTOM = (48, 48, 50)
LABEL = (205, 205, 205)


class Picture:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        coverage = min(coverage, 1.0) * (colour[3] / 255.0 if len(colour) > 3 else 1.0)
        p = self.pixels[y * self.width + x]
        a = p[3] / 255.0
        out_a = coverage + a * (1.0 - coverage)
        for i in range(3):
            if out_a > 0.0:
                p[i] = int(round((colour[i] * coverage + p[i] * a * (1.0 - coverage)) / out_a))
        p[3] = int(round(out_a * 255.0))

    def write(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                rows.extend(bytes(self.pixels[y * self.width + x]))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                      + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def coverage(distance):
    """Pixel coverage of an edge at a signed distance (positive inside)."""
    return max(0.0, min(1.0, distance + 0.5))


def fill_vertical_gradient(pic, x0, y0, x1, y1, top, bottom):
    for y in range(y0, y1):
        colour = mix(top, bottom, (y - y0) / max(1, y1 - y0 - 1))
        for x in range(x0, x1):
            pic.blend(x, y, colour, 1.0)


def fill_disc(pic, cx, cy, radius, top, bottom=None):
    bottom = bottom or top
    for y in range(int(cy - radius - 1), int(cy + radius + 2)):
        colour = mix(top, bottom, (y - (cy - radius)) / (2.0 * radius))
        for x in range(int(cx - radius - 1), int(cx + radius + 2)):
            d = radius - math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            pic.blend(x, y, colour, coverage(d))


def stroke_ring(pic, cx, cy, radius, width, colour, start=None, end=None):
    """A ring, or its arc between two angles measured clockwise from twelve o'clock."""
    outer = radius + width / 2.0
    for y in range(int(cy - outer - 1), int(cy + outer + 2)):
        for x in range(int(cx - outer - 1), int(cx + outer + 2)):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = width / 2.0 - abs(math.hypot(dx, dy) - radius)
            if d <= -0.5:
                continue
            if start is not None:
                angle = math.atan2(dx, -dy) % (2.0 * math.pi)
                if (angle - start) % (2.0 * math.pi) > (end - start):
                    continue
            pic.blend(x, y, colour, coverage(d))


def stroke_line(pic, x0, y0, x1, y1, width, colour):
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length
    pad = width + 2
    for y in range(int(min(y0, y1) - pad), int(max(y0, y1) + pad)):
        for x in range(int(min(x0, x1) - pad), int(max(x0, x1) + pad)):
            px, py = x + 0.5 - x0, y + 0.5 - y0
            along = max(0.0, min(length, px * ux + py * uy))
            d = width / 2.0 - math.hypot(px - along * ux, py - along * uy)
            pic.blend(x, y, colour, coverage(d))


def fill_rounded_rect(pic, x0, y0, x1, y1, radius, colour):
    for y in range(int(y0), int(y1) + 1):
        for x in range(int(x0), int(x1) + 1):
            px, py = x + 0.5, y + 0.5
            qx = max(x0 + radius - px, 0.0, px - (x1 - radius))
            qy = max(y0 + radius - py, 0.0, py - (y1 - radius))
            inside = min(px - x0, x1 - px, py - y0, y1 - py)
            d = radius - math.hypot(qx, qy) if qx > 0 and qy > 0 else inside
            pic.blend(x, y, colour, coverage(d))


# A 5 x 7 face for the few labels the panels carry.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
}


def text_width(text, scale):
    return len(text) * 6 * scale - scale


def draw_text(pic, text, x, y, scale, colour):
    for index, char in enumerate(text):
        glyph = GLYPHS[char]
        for row, bits in enumerate(glyph):
            for column, bit in enumerate(bits):
                if bit == "1":
                    for sy in range(scale):
                        for sx in range(scale):
                            pic.blend(x + (index * 6 + column) * scale + sx, y + row * scale + sy, colour, 1.0)


def draw_centred_text(pic, text, centre_x, y, scale, colour):
    draw_text(pic, text, int(round(centre_x - text_width(text, scale) / 2.0)), y, scale, colour)


def panel(width, height):
    pic = Picture(width, height)
    fill_vertical_gradient(pic, 0, 0, width, height, PANEL_TOP, PANEL_BOTTOM)
    return pic


START, SWEEP = 1.2 * math.pi, 1.6 * math.pi  # the knobs' rotary range, clockwise from twelve


def knob_strip(size, frames):
    """Frames of `size` pixels stacked from the minimum at the top to the maximum at the bottom."""
    pic = Picture(size, size * frames)
    c = size / 2.0
    for frame in range(frames):
        cy = frame * size + c
        position = frame / (frames - 1)
        angle = START + SWEEP * position
        stroke_ring(pic, c, cy, size * 0.43, size * 0.05, (30, 30, 30), START, START + SWEEP)
        if position > 0.0:
            stroke_ring(pic, c, cy, size * 0.43, size * 0.05, ACCENT, START, angle)
        fill_disc(pic, c, cy + size * 0.02, size * 0.35, (20, 20, 20))
        fill_disc(pic, c, cy, size * 0.34, (120, 120, 124), (62, 62, 66))
        fill_disc(pic, c, cy, size * 0.27, (92, 92, 96), (74, 74, 78))
        sx, sy = math.sin(angle), -math.cos(angle)
        stroke_line(pic, c + sx * size * 0.1, cy + sy * size * 0.1, c + sx * size * 0.29, cy + sy * size * 0.29,
                    size * 0.035, (240, 240, 240))
    return pic


def toggle(on, hover):
    pic = Picture(74, 70)
    body = (96, 96, 100) if hover else (78, 78, 82)
    fill_rounded_rect(pic, 4, 4, 70, 66, 10, (24, 24, 24))
    fill_rounded_rect(pic, 6, 6, 68, 64, 9, body)
    lamp = ACCENT if on else (44, 44, 46)
    if on and hover:
        lamp = (255, 110, 105)
    fill_disc(pic, 37, 35, 14, (20, 20, 20))
    fill_disc(pic, 37, 35, 12, lamp)
    return pic


def compressor_panel():
    pic = panel(638, 430)
    # Wells behind the knobs (speed at 28, 38, 94 x 100; amount at 167, 36, 140 x 144).
    fill_disc(pic, 2 * 75, 2 * 88, 2 * 45, (36, 36, 38))
    fill_disc(pic, 2 * 237, 2 * 108, 2 * 68, (36, 36, 38))
    draw_centred_text(pic, "SPEED", 2 * 75, 2 * 146, 3, LABEL)
    draw_centred_text(pic, "AMOUNT", 2 * 237, 2 * 186, 3, LABEL)
    draw_text(pic, "PRESENCE", 2 * 54, 2 * 186, 3, LABEL)
    return pic


def stop_reverse_panel():
    pic = panel(360, 430)
    # The read head's path: forwards, to a stop, and back, as the effect plays the region.
    left, right, base, top = 50, 310, 300, 120
    stroke_line(pic, left, base, right, base, 3, (90, 90, 94))
    points = []
    for i in range(101):
        t = i / 100.0
        x = left + (right - left) * t
        if t < 0.1:
            y = base - (top - base) * -t * 3.0
        elif t < 0.9:
            u = (t - 0.1) / 0.8
            y = base + 0.3 * (top - base) * 3.0 * (u - u * u) * 1.3 + 0.3 * (top - base)
        else:
            y = base + 0.3 * (top - base) * (1.0 - (t - 0.9) * 10.0 * 0.9)
        points.append((x, y))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        stroke_line(pic, x0, y0, x1, y1, 6, STOP_REVERSE)
    draw_centred_text(pic, "STOP", 180, 336, 4, LABEL)
    draw_centred_text(pic, "REVERSE", 180, 376, 4, LABEL)
    return pic


def tape_stop_panel():
    pic = panel(576, 430)
    cx, cy = 2 * 144, 2 * 109
    # A record under the knob, its grooves, and the knob's scale from 0.1 s to 10 s.
    fill_disc(pic, cx, cy, 150, (24, 24, 26))
    for radius in range(100, 148, 8):
        stroke_ring(pic, cx, cy, radius, 1.5, (52, 52, 56))
    stroke_ring(pic, cx, cy, 96, 4, TAPE_STOP, START, START + SWEEP)
    for tick in range(11):
        angle = START + SWEEP * tick / 10.0
        sx, sy = math.sin(angle), -math.cos(angle)
        stroke_line(pic, cx + sx * 104, cy + sy * 104, cx + sx * 116, cy + sy * 116, 3, LABEL)
    draw_centred_text(pic, "0.1", cx - 120, cy + 120, 3, LABEL)
    draw_centred_text(pic, "10", cx + 120, cy + 120, 3, LABEL)
    draw_centred_text(pic, "BRAKE TIME", cx, 390, 4, LABEL)
    return pic


def tape_stop_indicator():
    pic = Picture(176, 176)
    fill_disc(pic, 88, 92, 80, (10, 10, 10, 160))
    fill_disc(pic, 88, 88, 78, (130, 130, 136), (66, 66, 72))
    fill_disc(pic, 88, 88, 62, (96, 96, 102), (78, 78, 84))
    stroke_line(pic, 88, 64, 88, 20, 8, TAPE_STOP)
    return pic


# The later editors' colours: the reverb's arc, the grain stretch's ring end, the panner's and the
# ToneBox's own colours.
REVERB = (255, 197, 58)
GRAIN = (61, 193, 214)
PANNER = (90, 231, 223)
TONEBOX = (242, 127, 63)
FACE_TOP = (112, 112, 118)
FACE_BOTTOM = (58, 58, 64)
POINTER = (236, 236, 236)


def knob_face(size, radius, top=FACE_TOP, bottom=FACE_BOTTOM):
    """A round face in a transparent square, smaller than the square so an arc can show around it."""
    pic = Picture(size, size)
    c = size / 2.0
    fill_disc(pic, c, c + size * 0.015, radius + 2, (8, 8, 8, 170))
    fill_disc(pic, c, c, radius, top, bottom)
    fill_disc(pic, c, c, radius * 0.8, mix(top, bottom, 0.3), mix(top, bottom, 0.6))
    return pic


def pointer(size, outer, inner, width, colour=POINTER):
    """A pointer at twelve o'clock in a transparent square; the knobs turn it."""
    pic = Picture(size, size)
    c = size / 2.0
    stroke_line(pic, c, c - outer, c, c - inner, width, colour)
    return pic


def reverb_panel():
    pic = panel(676, 430)
    # Wells behind the tone (15, 90, 82), size (92, 34, 153) and mix (241, 90, 82) knobs.
    for x, y, size in ((15, 90, 82), (92, 34, 153), (241, 90, 82)):
        fill_disc(pic, 2 * (x + size / 2.0), 2 * (y + size / 2.0), size - 4, (38, 38, 40))
    draw_centred_text(pic, "REVERB", 338, 22, 4, REVERB)
    draw_centred_text(pic, "TONE", 2 * 56, 2 * 178, 3, LABEL)
    draw_centred_text(pic, "SIZE", 2 * 168.5, 2 * 192, 3, LABEL)
    draw_centred_text(pic, "MIX", 2 * 282, 2 * 178, 3, LABEL)
    return pic


def grain_panel():
    pic = panel(728, 430)
    # The speed knob's well (107, 38, 152) and the frequency knob's (285, 83, 54).
    fill_disc(pic, 2 * 183, 2 * 114, 156, (30, 31, 34))
    fill_disc(pic, 2 * 312, 2 * 110, 60, (38, 38, 40))
    draw_centred_text(pic, "GRAIN STRETCH", 364, 22, 4, GRAIN)
    draw_centred_text(pic, "GRAIN", 2 * 312, 2 * 146, 3, LABEL)
    draw_centred_text(pic, "SPEED", 2 * 312, 2 * 160, 3, LABEL)
    draw_centred_text(pic, "FADE", 2 * 54, 2 * 84, 3, LABEL)
    return pic


def grain_switch(hard):
    pic = Picture(176, 46)
    fill_rounded_rect(pic, 1, 1, 175, 45, 10, (20, 20, 22))
    lit = (3, 3, 88, 43) if hard else (88, 3, 173, 43)
    fill_rounded_rect(pic, lit[0], lit[1], lit[2], lit[3], 9, mix(GRAIN, (20, 20, 22), 0.35))
    draw_centred_text(pic, "HARD", 45, 16, 2, (245, 245, 245) if hard else (120, 120, 124))
    draw_centred_text(pic, "SOFT", 131, 16, 2, (120, 120, 124) if hard else (245, 245, 245))
    return pic


def panner_panel():
    pic = panel(576, 430)
    cx, cy = 2 * 143, 2 * 109  # the knob's centre (65, 31, 156 x 156)
    for tick in range(11):
        angle = 1.25 * math.pi + 1.5 * math.pi * tick / 10.0
        sx, sy = math.sin(angle), -math.cos(angle)
        stroke_line(pic, cx + sx * 160, cy + sy * 160, cx + sx * (172 if tick % 5 else 180), cy + sy * (172 if tick % 5 else 180),
                    3, LABEL)
    draw_centred_text(pic, "L", cx - 150, cy + 150, 4, LABEL)
    draw_centred_text(pic, "R", cx + 150, cy + 150, 4, LABEL)
    draw_centred_text(pic, "PANNER", 288, 22, 4, PANNER)
    return pic


def panner_knob():
    pic = Picture(312, 312)
    # A dark groove where the modulation arc runs (radius 44.5 to 56.5 at the size shown), left
    # open, then the face inside it.
    stroke_ring(pic, 156, 156, 2 * 50.5, 2 * 12, (20, 22, 24, 140))
    stroke_ring(pic, 156, 156, 2 * 62, 4, (70, 72, 76))
    fill_disc(pic, 156, 159, 2 * 42 + 2, (8, 8, 8, 170))
    fill_disc(pic, 156, 156, 2 * 42, FACE_TOP, FACE_BOTTOM)
    fill_disc(pic, 156, 156, 2 * 34, (92, 92, 98), (74, 74, 80))
    return pic


def tonebox_panel():
    pic = Picture(676, 430)
    fill_vertical_gradient(pic, 0, 0, 676, 430, (34, 30, 28), (14, 13, 12))
    draw_centred_text(pic, "TONEBOX", 338, 22, 4, TONEBOX)
    # The two segment displays (waveshape at 20, 74 and impulse at 185, 74, 152 x 25).
    for x in (20, 185):
        fill_rounded_rect(pic, 2 * x - 8, 2 * 74 - 8, 2 * (x + 152) + 4, 2 * (74 + 25) - 6, 6, (6, 6, 6))
    draw_text(pic, "SHAPE", 2 * 20, 2 * 58, 2, LABEL)
    draw_text(pic, "IMPULSE", 2 * 185, 2 * 58, 2, LABEL)
    for x, label in ((23, "DRIVE"), (102, "TONE"), (181, "GAIN"), (260, "MIX")):
        draw_centred_text(pic, label, 2 * (x + 30.5), 2 * 182, 3, LABEL)
    return pic


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..", "assets")
    folder = os.path.join(root, "editor_effects")
    compressor = os.path.join(folder, "compressor_two")
    compressor_panel().write(os.path.join(compressor, "background.png"))
    knob_strip(288, 21).write(os.path.join(compressor, "Knob_Big.png"))
    knob_strip(200, 21).write(os.path.join(compressor, "Knob_Small.png"))
    for on in (True, False):
        for hover in (False, True):
            name = "toggle_" + ("on" if on else "off") + ("_hover" if hover else "") + ".png"
            toggle(on, hover).write(os.path.join(compressor, name))
    stop_reverse_panel().write(os.path.join(folder, "stop_reverse", "background2x.png"))
    tape_stop_panel().write(os.path.join(folder, "vinyl_stop", "background2x.png"))
    tape_stop_indicator().write(os.path.join(folder, "vinyl_stop", "indicator2x.png"))

    delay_filter_skins.make_delay(os.path.join(folder, "delay"))
    delay_filter_skins.make_filter(os.path.join(folder, "filter"))

    reverb = os.path.join(folder, "reverb")
    reverb_panel().write(os.path.join(reverb, "background2x.png"))
    knob_face(306, 106).write(os.path.join(reverb, "big_knob2x.png"))
    pointer(186, 86, 52, 8).write(os.path.join(reverb, "big_indicator2x.png"))
    knob_face(164, 54).write(os.path.join(reverb, "small_knob2x.png"))
    pointer(104, 48, 26, 6).write(os.path.join(reverb, "small_indicator2x.png"))

    grain = os.path.join(folder, "grainstretch")
    grain_panel().write(os.path.join(grain, "background.png"))
    knob_face(304, 118, (44, 46, 52), (22, 23, 26)).write(os.path.join(grain, "knob.png"))
    knob_face(108, 36).write(os.path.join(grain, "small-knob-bg.png"))
    grain_switch(True).write(os.path.join(grain, "switch-hard.png"))
    grain_switch(False).write(os.path.join(grain, "switch-soft.png"))

    panner = os.path.join(folder, "panner")
    panner_panel().write(os.path.join(panner, "background2x.png"))
    panner_knob().write(os.path.join(panner, "knob2x.png"))
    pointer(180, 76, 44, 8).write(os.path.join(panner, "pointer2x.png"))

    tonebox_panel().write(os.path.join(folder, "tonebox", "ToneBox_bg@2x.png"))


if __name__ == "__main__":
    main()
