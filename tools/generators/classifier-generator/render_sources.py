#!/usr/bin/python3
"""Renders the recorded training and test sounds of the instrument classifier from the General MIDI
sound fonts, note by note and velocity by velocity, widens them with the variation real sample
libraries have, and writes them as WAV files with a list of what each one is.

    render_sources.py --out <folder> [--seed <n>] [--fixture <folder>]

Writes <out>/sounds.tsv: one line "<LABEL>\t<source>\t<path>" per sound, where the source names
the font and the kit or program the sound came from (the fit holds out whole sources). With
--fixture, also writes the small set of short one-shots of the held-out font that the tests
classify. Needs fluidsynth and numpy; seeded, so a rerun writes the same files."""

import argparse
import os
import re
import struct
import subprocess
import sys
import wave

import numpy as np

RATE = 44100

# The fonts, each with its kits and programs. MuseScore General and Csound's GM bank are the
# training fonts (MuseScore General's kits hold about half again as many distinct drum recordings
# as FluidR3's; the GM bank's are recordings of its own), FluidR3 the held-out one. MuseScore
# General reworks a mono FluidR3 for most of its melodic programs, so the held-out melodic figures
# flatter the classifier; its kits, drumline and grand piano are other recordings.
FONTS = {
    "musescore": "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
    "csound": "/usr/share/sounds/sf2/sf_GMbank.sf2",
    "fluidr3": "/usr/share/sounds/sf2/FluidR3_GM.sf2",
}
TRAINING_FONTS = ["musescore", "csound"]
HELD_OUT_FONT = "fluidr3"
# A font whose package holds files under several licences is used only when the stanza of its
# package's copyright file that names it gives the licence here.
FONT_LICENCES = {
    "csound": ("/usr/share/doc/csound-soundfont/copyright", "samples/sf_GMbank.sf2", "public-domain"),
}

# Drum kit programs of the GM percussion channel: standard, room, power, electronic, TR-808, jazz,
# brush and orchestra kits.
KIT_PROGRAMS = [0, 8, 16, 24, 25, 32, 40, 48]

# GM percussion keys and the label each one teaches; keys whose sound no label fits are left out.
# A side stick is a snare played on its rim; a pedal hat is a closed hat.
DRUM_KEYS = {
    35: "KICK", 36: "KICK",
    37: "SNARE", 38: "SNARE", 40: "SNARE",
    39: "CLAP",
    41: "TOM", 43: "TOM", 45: "TOM", 47: "TOM", 48: "TOM", 50: "TOM",
    42: "CLOSED HAT", 44: "CLOSED HAT",
    46: "OPEN HAT",
    49: "CYMBAL", 51: "CYMBAL", 52: "CYMBAL", 55: "CYMBAL", 57: "CYMBAL", 59: "CYMBAL",
    69: "SHAKER", 70: "SHAKER", 82: "SHAKER",
    # Hand and Latin percussion: tambourine, cowbell, bongos, congas, timbales, agogos, guiro,
    # claves, wood blocks, cuica and triangles, under the tag that holds every drum.
    54: "PERCUSSION", 56: "PERCUSSION", 60: "PERCUSSION", 61: "PERCUSSION", 62: "PERCUSSION",
    63: "PERCUSSION", 64: "PERCUSSION", 65: "PERCUSSION", 66: "PERCUSSION", 67: "PERCUSSION",
    68: "PERCUSSION", 73: "PERCUSSION", 75: "PERCUSSION", 76: "PERCUSSION", 77: "PERCUSSION",
    78: "PERCUSSION", 80: "PERCUSSION", 81: "PERCUSSION",
}
DRUM_VELOCITIES = [30, 55, 80, 105, 127]
DRUM_LABELS = {"KICK", "SNARE", "CLAP", "CLOSED HAT", "OPEN HAT", "TOM", "CYMBAL", "SHAKER", "PERCUSSION"}

# Melodic GM programs by label, with the notes each is played at and how long a note is held.
MELODIC = {
    "PIANO": ([0, 1, 2, 3], range(33, 97, 5), 1.2),
    "ORGAN": ([16, 17, 18, 19, 20], range(36, 90, 5), 1.0),
    "GUITAR": ([24, 25, 26, 27, 28, 29, 30], range(40, 84, 4), 1.0),
    "BASS": ([32, 33, 34, 35, 36, 37, 38, 39], range(28, 56, 3), 0.8),
    "STRINGS": ([40, 41, 42, 44, 48, 49, 50, 51], range(40, 88, 5), 1.6),
    "BRASS": ([56, 57, 58, 59, 60, 61, 62, 63], range(40, 80, 4), 1.0),
    "VOCAL": ([52, 53, 54], range(48, 80, 4), 1.4),
    "LEAD": ([80, 81, 82, 83, 84, 85, 86, 87], range(52, 90, 4), 1.0),
    "PAD": ([88, 89, 90, 91, 92, 93, 94, 95], range(45, 80, 5), 3.0),
    "PLUCK": ([45, 46, 105, 107, 108], range(45, 88, 4), 0.4),
}
MELODIC_VELOCITIES = [50, 85, 120]

# The recorded one-shots of Sonic Pi's sample set (Debian's sonic-pi-samples), each a freesound
# recording. Only files whose own entry in the package's copyright file says CC0 are read; the
# package's other files are under other terms. Training only: they never reach the held-out set.
SONIC_PI_SAMPLES = "/usr/share/sonic-pi/samples"
SONIC_PI_COPYRIGHT = "/usr/share/doc/sonic-pi-samples/copyright"
# The label of a file by its name, first match wins; names matching none (loops, ambient sounds,
# glitches, effects, vinyl noises, the drum roll, the blips and bleeps of the elec_ set) are left out.
SONIC_PI_NAMES = [
    (r"^(bd_|drum_bass_|drum_heavy_kick$|elec_.*kick$)", "KICK"),
    (r"^(sn_|drum_snare_|elec_.*snare$)", "SNARE"),
    (r"^drum_cymbal_(closed|pedal)$", "CLOSED HAT"),
    (r"^drum_cymbal_open$", "OPEN HAT"),
    (r"^(drum_cymbal_(hard|soft)|drum_splash_.*|elec_cymbal)$", "CYMBAL"),
    (r"^(drum_tom_.*|elec_fuzz_tom)$", "TOM"),
    (r"^perc_snap", "CLAP"),
    (r"^(tabla_(?!ghe).*|drum_cowbell|elec_triangle|perc_bell)$", "PERCUSSION"),
]
# The tabla's bayan strokes (ghe) are pitched booms a producer files under toms as readily as under
# percussion; labelled percussion they would teach the network that a tom is one.
# The mehackit set is another collection with a sound of its own; it stays out whatever its name.
SONIC_PI_LEFT_OUT = r"mehackit"
# Varied copies per file, shared out over a label's files so that a label with one or two
# recordings (the open and closed hats, the snaps) still gets as many sounds as one with twenty.
ONE_SHOT_COPIES_PER_LABEL, ONE_SHOT_COPIES_MIN, ONE_SHOT_COPIES_MAX = 240, 12, 120

# Drum one-shots shipped with two Debian packages, read from the packages unpacked (generate.sh
# downloads them; their programs are not needed). Each package's copyright file must give all its
# files ("Files: *") the licence named here, and hold the grant's words. Training only.
#   name, folder in the package, extension, sample rate of raw files, licence, grant, name rules
PACKAGED_ONE_SHOTS = [
    # The Synthesis ToolKit's rawwaves: the drum machine samples of its Drummer instrument, raw
    # 16-bit big-endian mono at 22.05 kHz; STK's own licence is MIT's wording.
    ("stk", "usr/share/stk/rawwaves", ".raw", 22050, "other", "Permission is hereby granted, free of charge", [
        (r"^bassdrum$", "KICK"), (r"^snardrum$", "SNARE"), (r"^hihatcym$", "CLOSED HAT"),
        (r"^(crashcym|ridecymb)$", "CYMBAL"), (r"^tom", "TOM"), (r"^(cowbell1|tambourn)$", "PERCUSSION"),
    ]),
    # exaDrums' default kit: an acoustic kick, snare, two toms, a hi-hat, a crash and a ride.
    ("exadrums", "usr/share/exadrums", ".wav", None, "BSD-3-Clause", "Redistribution and use in source and binary forms", [
        (r"^BD_", "KICK"), (r"^Snr_", "SNARE"), (r"^HiHat$", "CLOSED HAT"), (r"^(Crash|Ride)", "CYMBAL"),
        (r"^Tom", "TOM"),
    ]),
]

SLOT_SECONDS = 5.0  # each note gets this long a slot before the next starts
FIXTURE_SECONDS = 0.45


#==============================================================================
def midi_file(events):
    """A type-0 standard MIDI file from (seconds, status, data...) events at 120 BPM, 480 ticks."""
    ticks_per_second = 960
    track, now = bytearray(), 0
    for seconds, *message in sorted(events, key=lambda e: (e[0], e[1] & 0xF0 != 0x80)):
        tick = int(round(seconds * ticks_per_second))
        delta, now = tick - now, tick
        variable = [delta & 0x7F]
        delta >>= 7
        while delta:
            variable.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(variable) + bytes(message)
    track += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track


def render(font, events, work, name):
    """Renders the events through fluidsynth, dry (no reverb, no chorus), as a float array."""
    mid, out = os.path.join(work, name + ".mid"), os.path.join(work, name + ".wav")
    with open(mid, "wb") as f:
        f.write(midi_file(events))
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE),
                    "-F", out, "-T", "wav", "-O", "s16", font, mid],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(out) as w:
        channels = w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
    os.remove(mid)
    os.remove(out)
    return data.reshape(-1, channels).mean(axis=1)


def cut_slots(audio, count):
    """The note of every slot, from its onset to where it falls 60 dB below its peak."""
    slot = int(SLOT_SECONDS * RATE)
    notes = []
    for i in range(count):
        part = audio[i * slot:(i + 1) * slot]
        peak = float(np.max(np.abs(part))) if len(part) else 0.0
        if peak < 1e-3:
            notes.append(None)  # the font has no sound on this key
            continue
        loud = np.nonzero(np.abs(part) > peak * 1e-3)[0]
        notes.append(part[loud[0]:loud[-1] + 1].copy())
    return notes


def render_drums(font_name, kit, work):
    keys = sorted(DRUM_KEYS)
    events, meta = [(0.0, 0xC9, kit)], []
    slot = 0
    for key in keys:
        for velocity in DRUM_VELOCITIES:
            start = 0.5 + slot * SLOT_SECONDS
            events += [(start, 0x99, key, velocity), (start + 2.0, 0x89, key, 0)]
            meta.append((DRUM_KEYS[key], "%s kit %d" % (font_name, kit), "k%d-v%d" % (key, velocity)))
            slot += 1
    audio = render(FONTS[font_name], events, work, "%s-kit%d" % (font_name, kit))
    return zip(meta, cut_slots(audio[int(0.5 * RATE):], slot))


def render_program(font_name, label, program, notes, hold, work):
    events, meta = [(0.0, 0xC0, program)], []
    slot = 0
    for note in notes:
        for velocity in MELODIC_VELOCITIES:
            start = 0.5 + slot * SLOT_SECONDS
            events += [(start, 0x90, note, velocity), (start + hold, 0x80, note, 0)]
            meta.append((label, "%s program %d" % (font_name, program), "n%d-v%d" % (note, velocity)))
            slot += 1
    audio = render(FONTS[font_name], events, work, "%s-p%d" % (font_name, program))
    return zip(meta, cut_slots(audio[int(0.5 * RATE):], slot))


#==============================================================================
def copyright_stanzas(copyright_path):
    """The stanzas of a Debian machine-readable copyright file that name files and a licence:
    (the file names or patterns, the licence's short name) for each."""
    with open(copyright_path, encoding="utf-8") as f:
        stanzas = f.read().split("\n\n")
    for stanza in stanzas:
        files = re.search(r"^Files:(.*?)(?=^\S|\Z)", stanza, re.S | re.M)
        licence = re.search(r"^License:\s*(\S+)", stanza, re.M)
        if files and licence:
            yield files.group(1).split(), licence.group(1)


def cc0_files(copyright_path):
    """The files (base names under etc/samples) whose own stanza of a Debian machine-readable
    copyright file gives the CC0 licence; files only covered by a wildcard stanza are not."""
    cc0 = set()
    for names, licence in copyright_stanzas(copyright_path):
        if licence == "CC0":
            cc0.update(os.path.basename(name) for name in names
                       if name.startswith("etc/samples/") and "*" not in name)
    return cc0


def read_flac(path):
    """A FLAC file as a mono float array at RATE, decoded by the flac tool as raw samples."""
    info = subprocess.run(["metaflac", "--show-channels", "--show-bps", "--show-sample-rate", path],
                          check=True, capture_output=True, text=True).stdout.split()
    channels, bits, rate = int(info[0]), int(info[1]), int(info[2])
    raw = subprocess.run(["flac", "-d", "-c", "-s", "--force-raw-format", "--endian=little", "--sign=signed", path],
                         check=True, capture_output=True).stdout
    if bits == 16:
        x = np.frombuffer(raw, "<i2").astype(np.float32) / 32768.0
    elif bits == 24:
        b = np.frombuffer(raw, np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = (np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)).astype(np.float32)
    else:
        raise ValueError("%s: %d-bit samples" % (path, bits))
    return resampled(x.reshape(-1, channels).mean(axis=1), rate)


def read_wav(path):
    """A 16-bit WAV file as a mono float array at RATE."""
    with wave.open(path) as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError("%s: %d-bit samples" % (path, 8 * width))
    x = np.frombuffer(raw, "<i2").astype(np.float32) / 32768.0
    return resampled(x.reshape(-1, channels).mean(axis=1), rate)


def resampled(x, rate):
    if rate == RATE:
        return x
    return np.interp(np.arange(0, len(x) - 1, rate / RATE), np.arange(len(x)), x).astype(np.float32)


def trimmed(x):
    """The sound without the silence before and after it."""
    loud = np.nonzero(np.abs(x) > float(np.max(np.abs(x))) * 1e-3)[0]
    return x[loud[0]: loud[-1] + 1].copy()


def sounds_like(label, x):
    """Whether a named one-shot sounds like its label, judged as an ear would by its length and
    the spectrum of its first 0.2 s; a name alone can mislead (an "elec" snare that is a tonal
    blip, a finger snap that is a click). Returns the reason it does not, or None."""
    peak = float(np.max(np.abs(x)))
    loud = np.nonzero(np.abs(x) > peak * 1e-3)[0]
    seconds = (loud[-1] - loud[0]) / RATE
    head = x[loud[0]: loud[0] + int(0.2 * RATE)]
    power = np.abs(np.fft.rfft(head)) + 1e-9
    frequency = np.fft.rfftfreq(len(head), 1.0 / RATE)
    centroid = float(np.sum(power ** 2 * frequency) / np.sum(power ** 2))
    flatness = float(np.exp(np.mean(np.log(power))) / np.mean(power))
    if label in ("SNARE", "CLAP") and flatness < 0.1:
        return "tonal (flatness %.3f): no wires or hands in it" % flatness
    if label == "CLAP" and (seconds > 0.5 or centroid < 1000.0):
        return "not a short bright burst"
    if label == "CLOSED HAT" and (seconds > 0.5 or centroid < 4000.0):
        return "not short and bright"
    if label in ("OPEN HAT", "CYMBAL") and (seconds < 0.4 or centroid < 3000.0):
        return "not a long bright wash"
    if label == "KICK" and centroid > 400.0:
        return "no low thump"
    if label == "TOM" and centroid > 1000.0:
        return "no pitched body"
    return None


def sonic_pi_sounds(folder, copyright_path):
    """((label, source, note name), audio) of every CC0 one-shot of the set that a name rule
    labels and that sounds like its label; the source names the file, so that the choice of the
    network keeps each recording and its copies on one side."""
    allowed = cc0_files(copyright_path)
    sounds = []
    for name in sorted(os.listdir(folder)):
        stem, extension = os.path.splitext(name)
        if extension != ".flac" or name not in allowed or re.search(SONIC_PI_LEFT_OUT, stem):
            continue
        label = next((label for pattern, label in SONIC_PI_NAMES if re.search(pattern, stem)), None)
        if label is None:
            continue
        x = trimmed(read_flac(os.path.join(folder, name)))
        reason = sounds_like(label, x)
        if reason:
            print("sonicpi: %s left out as %s: %s" % (name, label, reason))
            continue
        sounds.append(((label, "sonicpi " + stem, stem), x))
    return sounds


def file_licence(copyright_path, name):
    """The licence that the stanza of a Debian machine-readable copyright file naming the file
    gives it, or None when no stanza names it."""
    return next((licence for names, licence in copyright_stanzas(copyright_path) if name in names), None)


def whole_package_licence(copyright_path, licence, grant):
    """Whether a Debian machine-readable copyright file gives every file of its package
    ("Files: *") the licence named, and holds the grant's words."""
    with open(copyright_path, encoding="utf-8") as f:
        text = f.read()
    found = next((given for names, given in copyright_stanzas(copyright_path) if names == ["*"]), None)
    return found == licence and grant in text


def packaged_sounds(root):
    """((label, source, note name), audio) of the drum one-shots of the packages unpacked under
    root that a name rule labels and that sound like their label. Fails when a package is missing
    or its copyright file does not give it the licence expected."""
    sounds = []
    for package, folder, extension, raw_rate, licence, grant, names in PACKAGED_ONE_SHOTS:
        copyright_path = os.path.join(root, "usr/share/doc", package, "copyright")
        if not os.path.isfile(copyright_path) or not whole_package_licence(copyright_path, licence, grant):
            sys.exit("%s: no copyright file under %s giving all its files the %s licence" % (package, root, licence))
        for name in sorted(os.listdir(os.path.join(root, folder))):
            stem, ext = os.path.splitext(name)
            label = next((label for pattern, label in names if re.search(pattern, stem)), None)
            if ext != extension or label is None:
                continue
            path = os.path.join(root, folder, name)
            if extension == ".raw":
                x = resampled(np.fromfile(path, ">i2").astype(np.float32) / 32768.0, raw_rate)
            else:
                x = read_wav(path)
            x = trimmed(x)
            reason = sounds_like(label, x)
            if reason:
                print("%s: %s left out as %s: %s" % (package, name, label, reason))
                continue
            sounds.append(((label, package + " " + stem, stem), x))
    return sounds


#==============================================================================
def faded_cut(x, keep, fade):
    """The first keep samples of x, the last fade of them faded out."""
    y = x[:keep].copy()
    y[keep - fade:] *= np.linspace(1.0, 0.0, fade, dtype=np.float32)
    return y


class Variation:
    """The changes a sound meets between a recording and a user's library, each drawn at random."""

    def __init__(self, rng, impulses, halls):
        self.rng = rng
        self.impulses = impulses
        self.halls = halls

    def pitch(self, x):
        # Resampling: the pitch and the length change together, as in a sampler.
        factor = 2.0 ** (self.rng.uniform(-4.0, 4.0) / 12.0)
        positions = np.arange(0, len(x) - 1, factor)
        return np.interp(positions, np.arange(len(x)), x).astype(np.float32)

    def equalise(self, x):
        # A tilt and a broad peak or dip, applied in the frequency domain.
        spectrum = np.fft.rfft(x)
        f = np.maximum(np.fft.rfftfreq(len(x), 1.0 / RATE), 20.0)
        tilt = self.rng.uniform(-4.0, 4.0) * np.log2(f / 1000.0) / 10.0
        centre, width, gain = self.rng.uniform(np.log2(100), np.log2(8000)), self.rng.uniform(0.5, 2.0), self.rng.uniform(-8, 8)
        bell = gain * np.exp(-0.5 * ((np.log2(f) - centre) / width) ** 2)
        return np.fft.irfft(spectrum * 10.0 ** ((tilt + bell) / 20.0), len(x)).astype(np.float32)

    def room(self, x):
        impulse = self.impulses[self.rng.integers(len(self.impulses))]
        n = len(x) + len(impulse) - 1
        wet = np.fft.irfft(np.fft.rfft(x, n) * np.fft.rfft(impulse, n), n)[: len(x) + len(impulse) // 2]
        mix = self.rng.uniform(0.1, 0.4)
        dry = np.concatenate([x, np.zeros(len(wet) - len(x), np.float32)])
        return ((1.0 - mix) * dry + mix * wet * (np.max(np.abs(x)) / max(np.max(np.abs(wet)), 1e-9))).astype(np.float32)

    def hall(self, x):
        # Cymbals and open hats recorded in a live room or with long reverb ring on for seconds.
        impulse = self.halls[self.rng.integers(len(self.halls))]
        n = len(x) + len(impulse) - 1
        wet = np.fft.irfft(np.fft.rfft(x, n) * np.fft.rfft(impulse, n), n)
        mix = self.rng.uniform(0.2, 0.5)
        dry = np.concatenate([x, np.zeros(len(wet) - len(x), np.float32)])
        return ((1.0 - mix) * dry + mix * wet * (np.max(np.abs(x)) / max(np.max(np.abs(wet)), 1e-9))).astype(np.float32)

    def trim_tail(self, x):
        # Libraries trim one-shots where the tail falls 30 to 55 dB below the peak, not at the
        # renderer's 60 dB, and fade the cut.
        envelope = np.maximum.accumulate(np.abs(x)[::-1])[::-1]
        below = np.nonzero(envelope < np.max(np.abs(x)) * 10.0 ** (-self.rng.uniform(30.0, 55.0) / 20.0))[0]
        if len(below) == 0 or below[0] < RATE // 50:
            return x
        return faded_cut(x, below[0], min(below[0] // 4, int(0.01 * RATE)))

    def choke(self, x):
        # A closed hat as drum libraries hold it: a short bright tick, 60 to 350 ms.
        keep = int(self.rng.uniform(0.06, 0.35) * RATE)
        if keep >= len(x):
            return x
        return faded_cut(x, keep, min(keep // 3, int(0.02 * RATE)))

    def close_pedal(self, x):
        # An open hat as kits play it: the pedal closes it 0.3 to 1 s after the hit (half-open
        # and choked open hats), where the fonts' open hats all ring on for about two seconds.
        keep = int(self.rng.uniform(0.3, 1.0) * RATE)
        if keep >= len(x):
            return x
        return faded_cut(x, keep, int(self.rng.uniform(0.03, 0.08) * RATE))

    def saturate(self, x):
        drive = self.rng.uniform(1.5, 6.0)
        return (np.tanh(drive * x / max(np.max(np.abs(x)), 1e-9)) / np.tanh(drive)).astype(np.float32)

    def shorten(self, x):
        # A sample cut short with a fade, as choke groups and trimmed one-shots are.
        keep = int(len(x) * self.rng.uniform(0.3, 0.8))
        if keep < RATE // 20:
            return x
        return faded_cut(x, keep, min(keep // 4, int(0.05 * RATE)))

    def start(self, x):
        # Untrimmed starts (a little silence or noise floor before the hit) or a trimmed attack.
        if self.rng.random() < 0.5:
            lead = np.zeros(int(self.rng.uniform(0.002, 0.04) * RATE), np.float32)
            lead += np.float32(self.rng.uniform(0, 2e-4)) * self.rng.standard_normal(len(lead)).astype(np.float32)
            return np.concatenate([lead, x])
        return x[int(self.rng.uniform(0.0, 0.004) * RATE):]

    def bleed(self, x, other):
        # A close microphone hears the rest of the kit: another drum, quiet and a little late.
        offset = int(self.rng.uniform(0.0, 0.03) * RATE)
        y = np.zeros(max(len(x), offset + len(other)), np.float32)
        y[: len(x)] += x / max(np.max(np.abs(x)), 1e-9)
        y[offset: offset + len(other)] += self.rng.uniform(0.03, 0.15) * other / max(np.max(np.abs(other)), 1e-9)
        return y[: max(len(x), int(0.05 * RATE))]

    def pad(self, x):
        # Files that run on past the sound: digital silence or a faint noise floor at the end.
        tail = np.zeros(int(self.rng.uniform(0.05, 1.0) * RATE), np.float32)
        if self.rng.random() < 0.5:
            tail += np.float32(self.rng.uniform(0, 1e-4)) * self.rng.standard_normal(len(tail)).astype(np.float32)
        return np.concatenate([x, tail])

    def apply(self, x, layer=None, bleed=None, label=None):
        """A copy of x with a random choice of changes; layer, when given, is mixed in, and so is
        bleed, quietly. The label adds the changes its sounds meet in drum libraries."""
        rng = self.rng
        if layer is not None:
            n = max(len(x), len(layer))
            mixed = np.zeros(n, np.float32)
            mixed[: len(x)] += x / max(np.max(np.abs(x)), 1e-9)
            mixed[: len(layer)] += rng.uniform(0.3, 0.8) * layer / max(np.max(np.abs(layer)), 1e-9)
            x = mixed
        if bleed is not None:
            x = self.bleed(x, bleed)
        steps = [self.pitch, self.equalise, self.room, self.saturate, self.shorten, self.start, self.pad]
        chances = [0.5, 0.6, 0.35, 0.3, 0.25, 0.6, 0.3]
        if label in DRUM_LABELS:
            steps.insert(4, self.trim_tail)
            chances.insert(4, 0.3)
        if label == "CLOSED HAT":
            steps.insert(4, self.choke)
            chances.insert(4, 0.5)
        if label == "OPEN HAT":
            steps.insert(4, self.close_pedal)
            chances.insert(4, 0.5)
        if label in ("CYMBAL", "OPEN HAT"):
            steps.insert(3, self.hall)
            chances.insert(3, 0.3)
        for step, chance in zip(steps, chances):
            if rng.random() < chance:
                x = step(x)
        return x


def make_impulses(rng, count=6, shortest=0.15, longest=0.8):
    """Rooms: exponentially decaying noise with a few early reflections."""
    impulses = []
    for _ in range(count):
        seconds = rng.uniform(shortest, longest)
        n = int(seconds * RATE)
        t = np.arange(n) / RATE
        impulse = rng.standard_normal(n) * np.exp(-6.9 * t / seconds)
        impulse[0] = 1.0
        for _ in range(4):
            impulse[int(rng.uniform(0.003, 0.03) * RATE)] += rng.uniform(0.3, 0.7)
        impulses.append(impulse.astype(np.float32))
    return impulses


#==============================================================================
def level(rng):
    """A file's peak: libraries hold soft velocity layers as they were recorded, down to about
    -26 dB, so the peaks spread evenly in dB."""
    return 10.0 ** (rng.uniform(-26.0, -0.1) / 20.0)


def write_wav(path, x, peak):
    x = x / max(float(np.max(np.abs(x))), 1e-9) * peak
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes((np.clip(x, -1, 1) * 32767).astype("<i2").tobytes())


def render_font(font_name, work):
    """Every note of the font: ((label, source, note name), audio) pairs."""
    sounds = []
    for kit in KIT_PROGRAMS:
        sounds += [(m, a) for m, a in render_drums(font_name, kit, work) if a is not None]
    for label, (programs, notes, hold) in MELODIC.items():
        for program in programs:
            sounds += [(m, a) for m, a in render_program(font_name, label, program, notes, hold, work) if a is not None]
    # Kits that share a recording give identical notes; keep the first of each.
    seen, unique = set(), []
    for meta, audio in sounds:
        key = (meta[0], len(audio), round(float(np.sum(audio[:2048] ** 2)), 6))
        if key not in seen:
            seen.add(key)
            unique.append((meta, audio))
    return unique


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--variations", type=int, default=2, help="varied copies of each training note")
    parser.add_argument("--fixture", help="folder for the held-out one-shots that the tests classify")
    parser.add_argument("--packages", required=True, help="folder the drum one-shot packages are unpacked in")
    args = parser.parse_args()

    rng = np.random.default_rng(args.seed)
    os.makedirs(args.out, exist_ok=True)
    variation = Variation(rng, make_impulses(rng), make_impulses(rng, 4, 1.5, 3.5))
    lines = []

    for font_name, (copyright_path, name, licence) in FONT_LICENCES.items():
        if not os.path.isfile(copyright_path) or file_licence(copyright_path, name) != licence:
            sys.exit("%s: %s does not give %s the %s licence" % (font_name, copyright_path, name, licence))

    training_by_label, training_drums = {}, []
    for font_name in TRAINING_FONTS + [HELD_OUT_FONT]:
        sounds = render_font(font_name, args.out)
        by_label = {}
        for meta, audio in sounds:
            by_label.setdefault(meta[0], []).append(audio)
        drums = [audio for (label, source, note), audio in sounds if " kit " in source]
        if font_name in TRAINING_FONTS:
            for label, audios in by_label.items():
                training_by_label.setdefault(label, []).extend(audios)
            training_drums += drums

        def layer(choices):
            return choices[rng.integers(len(choices))] if rng.random() < 0.15 else None

        def bleed(source):
            return drums[rng.integers(len(drums))] if " kit " in source and rng.random() < 0.3 else None

        for index, ((label, source, note), audio) in enumerate(sounds):
            # The notes as the font plays them, then varied copies (a layer of the same label,
            # for drums the bleed of another drum), all at a random level. The fonts hold far
            # fewer drum recordings than melodic ones, so drums get more copies.
            count = args.variations * (3 if " kit " in source else 1)
            copies = [audio] + [variation.apply(audio, layer(by_label[label]), bleed(source), label)
                                for _ in range(count)]
            for copy_index, x in enumerate(copies):
                if len(x) < 64 or not np.all(np.isfinite(x)):
                    continue
                path = os.path.join(args.out, "%s-%05d-%d.wav" % (font_name, index, copy_index))
                write_wav(path, x, level(rng))
                lines.append("%s\t%s\t%s\n" % (label, source if copy_index == 0 else source + " varied", path))
        print("%s: %d notes" % (font_name, len(sounds)), flush=True)

        if args.fixture and font_name == HELD_OUT_FONT:
            write_fixture(args.fixture, sounds, np.random.default_rng(args.seed + 1))

    # The one-shot sets' drums: few recordings, so many varied copies of each, shared out over a
    # label's files of all sets, layered with and bleeding the training fonts' drums (never the
    # held-out font's).
    sounds = sonic_pi_sounds(SONIC_PI_SAMPLES, SONIC_PI_COPYRIGHT) + packaged_sounds(args.packages)
    files_per_label = {}
    for (label, source, note), audio in sounds:
        files_per_label[label] = files_per_label.get(label, 0) + 1
    for index, ((label, source, note), audio) in enumerate(sounds):
        count = int(np.clip(ONE_SHOT_COPIES_PER_LABEL // files_per_label[label], ONE_SHOT_COPIES_MIN, ONE_SHOT_COPIES_MAX))
        partners = training_by_label.get(label, []) + [a for (l, _, _), a in sounds if l == label and a is not audio]
        copies = [audio]
        for _ in range(count):
            layer = partners[rng.integers(len(partners))] if partners and rng.random() < 0.15 else None
            bleed = training_drums[rng.integers(len(training_drums))] if rng.random() < 0.3 else None
            copies.append(variation.apply(audio, layer, bleed, label))
        for copy_index, x in enumerate(copies):
            if len(x) < 64 or not np.all(np.isfinite(x)):
                continue
            path = os.path.join(args.out, "oneshot-%05d-%d.wav" % (index, copy_index))
            write_wav(path, x, level(rng))
            lines.append("%s\t%s\t%s\n" % (label, source if copy_index == 0 else source + " varied", path))
    for name in ["sonicpi"] + [entry[0] for entry in PACKAGED_ONE_SHOTS]:
        mine = {}
        for (label, source, note), audio in sounds:
            if source.split()[0] == name:
                mine[label] = mine.get(label, 0) + 1
        print("%s: %d recordings (%s)" % (name, sum(mine.values()), ", ".join("%s %d" % item for item in sorted(mine.items()))), flush=True)

    with open(os.path.join(args.out, "sounds.tsv"), "w") as f:
        f.writelines(lines)


def write_fixture(folder, sounds, rng):
    """Two notes of every label, drawn at random from the held-out font as it plays them and cut
    to at most FIXTURE_SECONDS with a short fade, so that the committed set stays small."""
    os.makedirs(folder, exist_ok=True)
    by_label = {}
    for (label, source, note), audio in sounds:
        by_label.setdefault(label, []).append((source, note, audio))
    for label in sorted(by_label):
        choices = by_label[label]
        for i in sorted(rng.choice(len(choices), size=min(2, len(choices)), replace=False)):
            source, note, audio = choices[i]
            x = audio[: int(FIXTURE_SECONDS * RATE)].copy()
            if len(audio) > len(x):
                fade = int(0.03 * RATE)
                x[len(x) - fade:] *= np.linspace(1.0, 0.0, fade, dtype=np.float32)
            name = "%s_%s%s_%s.wav" % (label.lower().replace(" ", "-"), source.split()[-2], source.split()[-1], note)
            write_wav(os.path.join(folder, name), x, 0.9)


if __name__ == "__main__":
    main()
