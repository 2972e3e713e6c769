#!/usr/bin/env python3
"""Writes the ToneBox's factory impulse responses into assets/impulses/tonebox/.

    python3 tools/generators/impulse-generator/make_tonebox_impulses.py [OUTPUT_FOLDER]

Each impulse is decaying noise shaped by simple filters: a short speaker cabinet, a small room
and a longer space. They are mono 16-bit WAV files at 44.1 kHz, kept small on purpose; the
output is the same, byte for byte, on every run (every noise source is seeded).
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 44100


def one_pole_low_pass(samples, cutoff):
    a = math.exp(-2.0 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for x in samples:
        y = (1.0 - a) * x + a * y
        out.append(y)
    return out


def one_pole_high_pass(samples, cutoff):
    low = one_pole_low_pass(samples, cutoff)
    return [x - l for x, l in zip(samples, low)]


def decaying_noise(seed, seconds, decay_seconds):
    rng = random.Random(seed)
    count = int(seconds * RATE)
    return [rng.uniform(-1.0, 1.0) * math.exp(-i / (decay_seconds * RATE)) for i in range(count)]


def add_reflections(samples, seed, count, latest_seconds):
    rng = random.Random(seed)
    out = list(samples)
    for _ in range(count):
        at = rng.randrange(1, int(latest_seconds * RATE))
        out[at] += rng.uniform(-0.6, 0.6) * math.exp(-at / (0.05 * RATE))
    return out


def normalised(samples, peak=0.9):
    top = max(abs(x) for x in samples) or 1.0
    return [x * peak / top for x in samples]


def write_wav(path, samples):
    with wave.open(path, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(b"".join(struct.pack("<h", int(round(x * 32767))) for x in samples))


def cabinet():
    body = decaying_noise(11, 0.05, 0.004)
    body[0] += 2.0  # the direct sound
    return normalised(one_pole_high_pass(one_pole_low_pass(one_pole_low_pass(body, 5000.0), 5000.0), 90.0))


def room():
    body = add_reflections(decaying_noise(23, 0.25, 0.05), 29, 12, 0.03)
    body[0] += 3.0
    return normalised(one_pole_low_pass(body, 7000.0))


def space():
    body = add_reflections(decaying_noise(37, 0.4, 0.12), 41, 24, 0.08)
    body[0] += 3.0
    return normalised(one_pole_low_pass(one_pole_low_pass(body, 4000.0), 6000.0))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "..", "assets", "impulses", "tonebox")
    folder = sys.argv[1] if len(sys.argv) > 1 else default
    os.makedirs(folder, exist_ok=True)
    for name, make in (("Cabinet", cabinet), ("Room", room), ("Space", space)):
        write_wav(os.path.join(folder, name + ".wav"), make())


if __name__ == "__main__":
    main()
