"""The delay and filter editors' pictures, drawn for make_effect_skins.py.

make_delay() writes background2x.png, big_knob2x.png, small_knob2x.png, big_indicator2x.png and
small_indicator2x.png into the delay's folder; make_filter() writes background2x.png and
Knob_Analog_2x.png (a film strip of square frames stacked from the minimum at the top) into the
filter's. Every picture is made at twice the size the editors show it, with its own canvas and
PNG writer (kept apart from make_effect_skins.py's so that the pictures stay the same bytes).
"""

import math
import os
import struct
import zlib

# A 5 x 7 capital font for the panel labels; each glyph is seven rows of five bits.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    " ": ["00000"] * 7,
}


class Canvas:
    """An RGBA picture with straight (not premultiplied) colours and 'over' blending."""

    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(colour) for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        a = colour[3] / 255.0 * min(coverage, 1.0)
        p = self.pixels[y * self.width + x]
        da = p[3] / 255.0
        out_a = a + da * (1.0 - a)
        if out_a <= 0.0:
            return
        for i in range(3):
            p[i] = (colour[i] * a + p[i] * da * (1.0 - a)) / out_a
        p[3] = out_a * 255.0

    def vertical_gradient(self, top, bottom, area=None):
        x0, y0, x1, y1 = area or (0, 0, self.width, self.height)
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            colour = [top[i] + (bottom[i] - top[i]) * t for i in range(4)]
            for x in range(x0, x1):
                self.blend(x, y, colour, 1.0)

    def disc(self, cx, cy, radius, colour, shade=None):
        """A filled circle; shade (top, bottom) gives it a vertical gradient."""
        for y in range(int(cy - radius - 1), int(cy + radius + 2)):
            for x in range(int(cx - radius - 1), int(cx + radius + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                coverage = radius - d + 0.5
                if coverage <= 0.0:
                    continue
                c = colour
                if shade:
                    t = min(1.0, max(0.0, (y + 0.5 - (cy - radius)) / (2.0 * radius)))
                    c = [shade[0][i] + (shade[1][i] - shade[0][i]) * t for i in range(4)]
                self.blend(x, y, c, coverage)

    def ring(self, cx, cy, radius, thickness, colour):
        for y in range(int(cy - radius - thickness), int(cy + radius + thickness + 2)):
            for x in range(int(cx - radius - thickness), int(cx + radius + thickness + 2)):
                d = abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius)
                self.blend(x, y, colour, thickness / 2.0 - d + 0.5)

    def capsule(self, x0, y0, x1, y1, thickness, colour):
        """A line with round ends."""
        r = thickness / 2.0
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1.0
        for y in range(int(min(y0, y1) - r - 1), int(max(y0, y1) + r + 2)):
            for x in range(int(min(x0, x1) - r - 1), int(max(x0, x1) + r + 2)):
                px, py = x + 0.5 - x0, y + 0.5 - y0
                t = min(1.0, max(0.0, (px * dx + py * dy) / length2))
                d = math.hypot(px - t * dx, py - t * dy)
                self.blend(x, y, colour, r - d + 0.5)

    def rounded_rect(self, x0, y0, x1, y1, radius, colour):
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                cx = min(max(x + 0.5, x0 + radius), x1 - radius)
                cy = min(max(y + 0.5, y0 + radius), y1 - radius)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, colour, radius - d + 0.5)

    def text(self, centre_x, top, label, scale, colour):
        """Draws the label centred on centre_x in the 5 x 7 font, each font pixel scale wide."""
        advance = 6 * scale
        x = int(round(centre_x - (len(label) * advance - scale) / 2.0))
        for ch in label:
            for row, bits in enumerate(GLYPHS[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        for yy in range(scale):
                            for xx in range(scale):
                                self.blend(x + col * scale + xx, top + row * scale + yy, colour, 1.0)
            x += advance

    def paste(self, other, x0, y0):
        for y in range(other.height):
            row = other.pixels[y * other.width:(y + 1) * other.width]
            self.pixels[(y0 + y) * self.width + x0:(y0 + y) * self.width + x0 + other.width] = [list(p) for p in row]

    def write_png(self, path):
        # Each row is stored with whichever of PNG's row filters leaves the smallest
        # differences (the usual heuristic), which keeps the gradients and faces small.
        raw = bytearray()
        previous = bytes(self.width * 4)
        for y in range(self.height):
            row = bytearray()
            for p in self.pixels[y * self.width:(y + 1) * self.width]:
                row.extend(int(round(max(0.0, min(255.0, v)))) for v in p)
            best = None
            for kind in (0, 1, 2, 4):
                filtered = png_filter(kind, row, previous)
                cost = sum(b if b < 128 else 256 - b for b in filtered)
                if best is None or cost < best[0]:
                    best = (cost, kind, filtered)
            raw.append(best[1])
            raw.extend(best[2])
            previous = bytes(row)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def png_filter(kind, row, previous):
    """One row under PNG filter 0 (none), 1 (sub), 2 (up) or 4 (Paeth), 4 bytes a pixel."""
    out = bytearray(len(row))
    for i, value in enumerate(row):
        a = row[i - 4] if i >= 4 else 0
        b = previous[i]
        c = previous[i - 4] if i >= 4 else 0
        if kind == 0:
            predicted = 0
        elif kind == 1:
            predicted = a
        elif kind == 2:
            predicted = b
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predicted = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out[i] = (value - predicted) & 0xFF
    return out


def hex_colour(value, alpha=255):
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, alpha)


PANEL_TOP = hex_colour(0x2e2f33)
PANEL_BOTTOM = hex_colour(0x1c1d20)
WELL = hex_colour(0x121315, 200)
LABEL = (255, 255, 255, 150)


def panel(width, height, accent, title):
    """The panel every background starts from: a dark gradient and the title in the accent."""
    c = Canvas(width, height)
    c.vertical_gradient(PANEL_TOP, PANEL_BOTTOM)
    c.rounded_rect(8, 8, width - 9, height - 9, 14, (255, 255, 255, 10))
    c.capsule(36, 20, 36 + len(title) * 18 - 6, 20, 3, accent[:3] + (120,))
    c.text(36 + (len(title) * 18 - 3) / 2.0, 30, title, 3, accent)
    return c


def knob_face(size, face_radius, accent):
    """A round knob face in a transparent square: a dark rim, a shaded cap and a faint ring."""
    c = Canvas(size, size)
    centre = size / 2.0
    c.disc(centre, centre + 2, face_radius + 1, (0, 0, 0, 90))
    c.disc(centre, centre, face_radius, None, ((78, 80, 86, 255), (38, 39, 43, 255)))
    c.disc(centre, centre, face_radius * 0.86, None, ((60, 62, 67, 255), (46, 47, 52, 255)))
    c.ring(centre, centre, face_radius * 0.86, 1.5, accent[:3] + (70,))
    return c


def indicator(size, start, end, thickness):
    """The pointer, pointing up from the centre; the editor turns it."""
    c = Canvas(size, size)
    c.capsule(size / 2.0, start, size / 2.0, end, thickness, (240, 240, 240, 255))
    return c


# The dock shows every editor 215 points tall (its 195-pixel frames, less the title strip, at
# 80 %), so the backgrounds have the proportions of that area.
PANEL_HEIGHT = 430


def make_delay(folder):
    accent = hex_colour(0xf2ca74)
    bg = panel(818, PANEL_HEIGHT, accent, "DELAY")

    # Wells behind the knobs, at twice the editor's positions.
    for x, y, size in ((85, 38, 153), (246, 32, 54), (336, 32, 54), (246, 134, 54), (336, 134, 54)):
        bg.disc((x + size / 2.0) * 2, (y + size / 2.0) * 2, size - 2, WELL)

    for label, x, y in (("FEEDBACK", 273, 91), ("MIX", 363, 91), ("HPF", 273, 193), ("LPF", 363, 193)):
        bg.text(x * 2, y * 2, label, 2, LABEL)

    bg.write_png(os.path.join(folder, "background2x.png"))

    # The arc runs 19 (big) or 5 (small) points inside the knob's square: the faces stay
    # inside it so the arc shows around them.
    knob_face(306, 100, accent).write_png(os.path.join(folder, "big_knob2x.png"))
    knob_face(108, 36, accent).write_png(os.path.join(folder, "small_knob2x.png"))
    indicator(186, 14, 64, 9).write_png(os.path.join(folder, "big_indicator2x.png"))
    indicator(60, 4, 24, 5).write_png(os.path.join(folder, "small_indicator2x.png"))


def make_filter(folder):
    accent = hex_colour(0x6ee6de)
    height = PANEL_HEIGHT // 2
    bg = panel(776, PANEL_HEIGHT, accent, "FILTER")

    # The cutoff knob's square lies inside its 227-point column: 41 in from the sides, 26 from
    # the top and 31 from the bottom.
    knob_centre_y = 5 + 26 + (height - 10 - 57) / 2.0
    bg.disc(193.5 * 2, knob_centre_y * 2, 124, WELL)
    bg.text(193.5 * 2, (height - 24) * 2, "CUTOFF", 2, LABEL)

    for label, y in (("DRIVE", height - 185 + 48), ("RESONANCE", height - 80 + 48)):
        bg.text(339.5 * 2, y * 2, label, 2, LABEL)

    bg.text(48 * 2, 62 * 2, "MODE", 2, LABEL)
    bg.write_png(os.path.join(folder, "background2x.png"))

    # 32 frames of 240 x 240 pixels, the pointer turning from 1.25 pi to 2.75 pi (from twelve
    # o'clock, clockwise) as the knob goes from its minimum to its maximum.
    frames, size = 32, 240
    # A plainer face than the delay's: it is stored once per frame.
    face = Canvas(size, size)
    face.disc(size / 2.0, size / 2.0, 104, None, ((78, 80, 86, 255), (40, 41, 45, 255)))
    strip = Canvas(size, size * frames)

    for frame in range(frames):
        cell = Canvas(size, size)
        cell.pixels = [list(p) for p in face.pixels]
        angle = 1.25 * math.pi + 1.5 * math.pi * frame / (frames - 1)
        centre = size / 2.0
        sx, sy = math.sin(angle), -math.cos(angle)
        cell.capsule(centre + sx * 34, centre + sy * 34, centre + sx * 84, centre + sy * 84, 9, (240, 240, 240, 255))
        cell.disc(centre + sx * 96, centre + sy * 96, 3.5, accent)
        strip.paste(cell, 0, frame * size)

    strip.write_png(os.path.join(folder, "Knob_Analog_2x.png"))

