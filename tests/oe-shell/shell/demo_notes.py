#!/usr/bin/env python3
"""The notes the hosts play into each instrument plug-in's demo instrument, and the checks of what
they rendered.

    demo_notes.py midi PLUGIN OUT.mid        writes the notes as a format 1 MIDI file
    demo_notes.py notes PLUGIN               prints "seconds key velocity length" a note a line
    demo_notes.py check-take PLUGIN TAKE.wav checks a recording whose sample n is the note
                                             timeline's sample n: silence, then each note's
                                             onset at its own sample, its pitch where the
                                             instrument is pitched, its one-shot or released end,
                                             and where the instrument's script answers each note,
                                             the answer's onset and pitch
    demo_notes.py place-in-session SESSION_FOLDER SNAPSHOT PLUGIN...
                                             puts the notes into an Ardour 7 session, a MIDI
                                             region of them on the track named PLUGIN, at the
                                             same seconds under the session's 120 BPM, and sets
                                             the session's range to cover them
    demo_notes.py check-render PLUGIN RENDER.wav
                                             checks a render of the same notes: sound where
                                             each played note is, nothing before the first
    demo_notes.py check-changed PLUGIN BEFORE.wav AFTER.wav
                                             checks a render made after a control moved: a
                                             render of the notes (as check-render) that sounds
                                             other than the one before the change
    demo_notes.py silent RENDER.wav          exit status 0 when the render holds no sound
                                             anywhere, 1 when it does

PLUGIN is the plug-in's name ("Sonivault Ravu" or "Sonivault Dadi"). The MIDI file keeps its tempo
map in its first track (120 BPM, then 90 BPM from the second beat on) and its notes in two more
tracks, so a host that ignored the tempo map or played one track only would miss the onsets.
Exit status 0 when every check holds, 1 with the failures on standard error otherwise.
"""

import array
import math
import struct
import sys

TICKS_PER_QUARTER = 480
# (tick, microseconds per quarter note)
TEMPO_MAP = [(0, 500000), (960, 666667)]


class Note:
    def __init__(self, track, tick, key, velocity, length, sounds=True, rings=0.0, ends=None):
        self.track = track          # MIDI file track (1 or 2; track 0 holds the tempo map)
        self.tick = tick
        self.key = key
        self.velocity = velocity
        self.length = length        # ticks
        self.sounds = sounds        # False: no zone plays the key
        self.rings = rings          # seconds after the note off that the sound must still last
        self.ends = ends            # seconds after the onset by which the sound must have ended


# The drum kit: five of its pads, and one key above the pads and below the loop's slices (E2,
# 52) that no zone plays. The notes are short and the hits ring on past them, as one-shots do.
# Every level checked lies within the first 250 ms of its sample, which the content keeps
# resident: what streams later may come late, as silence, on a loaded machine.
RAVU = [
    Note(1, 520, 36, 100, 40, rings=0.12),
    Note(1, 1330, 38, 110, 40, rings=0.12),
    Note(2, 2140, 42, 90, 40),
    Note(1, 2960, 52, 100, 40, sounds=False),
    Note(2, 3770, 46, 100, 40, rings=0.12),
    Note(1, 4590, 35, 120, 40, rings=0.12),
]

# The keys: each zone's root and keys away from it in both directions; each note is let go after
# a quarter of a second and fades out within the voice group's fade time. The instrument's script
# answers each note with the note an octave up, tied to it: the answer is let go with its note and
# fades out with it, so the same end holds for both.
DADI = [
    Note(1, 520, 60, 100, 180, ends=0.7),
    Note(1, 1180, 48, 100, 180, ends=0.7),
    Note(2, 1840, 40, 100, 180, ends=0.7),
    Note(1, 2500, 66, 100, 180, ends=0.7),
    Note(2, 3160, 67, 100, 180, ends=0.7),
    Note(1, 3820, 84, 100, 180, ends=0.7),
]

NOTES = {"Sonivault Ravu": RAVU, "Sonivault Dadi": DADI}
# Whether the instrument's zones follow the key (a kit plays its samples as they are).
PITCHED = {"Sonivault Ravu": False, "Sonivault Dadi": True}
# Where the instrument's script answers each note: (seconds after the note, semitones above it).
ANSWERS = {"Sonivault Dadi": (0.1, 12)}
# The engine renders in blocks of this many frames; a note a script starts may wait for the next.
ENGINE_BLOCK = 64

BLOCK = 512
TAKE_RATE = 44100
SOUND = 1e-3     # a level that is surely a note
SILENCE = 1e-5   # a level that is surely none


def seconds_at(tick):
    """The time of a tick through the tempo map."""
    seconds = 0.0
    for i, (start, tempo) in enumerate(TEMPO_MAP):
        end = TEMPO_MAP[i + 1][0] if i + 1 < len(TEMPO_MAP) else None
        if end is not None and tick > end:
            seconds += (end - start) * tempo / 1e6 / TICKS_PER_QUARTER
            continue
        return seconds + (tick - start) * tempo / 1e6 / TICKS_PER_QUARTER
    return seconds


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track_chunk(events):
    """events: (tick, bytes) in any order; written in time order, an end of track last."""
    data = b""
    now = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def write_midi(notes, path):
    tempo_track = [(tick, b"\xff\x51\x03" + tempo.to_bytes(3, "big")) for tick, tempo in TEMPO_MAP]
    tracks = [track_chunk(tempo_track)]
    for number in (1, 2):
        events = []
        for note in notes:
            if note.track == number:
                # Running status is not used: each event carries its own status byte.
                events.append((note.tick, bytes([0x90, note.key, note.velocity])))
                events.append((note.tick + note.length, bytes([0x80, note.key, 64])))
        tracks.append(track_chunk(events))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS_PER_QUARTER)
    with open(path, "wb") as out:
        out.write(header + b"".join(tracks))


ARDOUR_TICKS_PER_QUARTER = 1920
ARDOUR_QUARTERS_PER_SECOND = 2.0  # a new session's 120 BPM
SUPERCLOCK_RATE = 282240000       # Ardour 7's time unit per second


def write_ardour_midi(notes, path):
    """The notes as a format 0 file at the session's tempo: the same seconds as the tempo map gives."""
    def tick(seconds):
        return round(seconds * ARDOUR_QUARTERS_PER_SECOND * ARDOUR_TICKS_PER_QUARTER)
    events = []
    for note in notes:
        events.append((tick(seconds_at(note.tick)), bytes([0x90, note.key, note.velocity])))
        events.append((tick(seconds_at(note.tick + note.length)), bytes([0x80, note.key, 64])))
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, ARDOUR_TICKS_PER_QUARTER)
    with open(path, "wb") as out:
        out.write(header + track_chunk(events))
    return max(t for t, _ in events)


def place_in_session(folder, snapshot, plugins):
    """Adds to the session file, for each plug-in, its notes' MIDI file as a source, a whole-file
    region of it and that region on the playlist of the track of the plug-in's name; and a session
    range that covers every plug-in's notes. Ardour 7's Lua makes no MIDI source, so the file is
    written as a saved session describes one."""
    import os
    import xml.etree.ElementTree as ET
    session_file = os.path.join(folder, snapshot + ".ardour")
    tree = ET.parse(session_file)
    root = tree.getroot()
    next_id = int(root.get("id-counter"))
    midi_folder = os.path.join(folder, "interchange", os.path.basename(os.path.normpath(folder)), "midifiles")
    os.makedirs(midi_folder, exist_ok=True)
    routes = {route.get("name"): route for route in root.iter("Route")}
    playlists = {playlist.get("id"): playlist for playlist in root.find("Playlists")}
    for plugin in plugins:
        route = routes.get(plugin)
        if route is None or route.get("midi-playlist") not in playlists:
            raise ValueError("the session has no MIDI track named %s" % plugin)
        file_name = plugin + ".mid"
        last_tick = write_ardour_midi(NOTES[plugin], os.path.join(midi_folder, file_name))
        # A beat past the last note off; lengths are a distance from a position ("@").
        length = "b%d@b0" % (last_tick + ARDOUR_TICKS_PER_QUARTER)
        source_id, whole_id, region_id = str(next_id), str(next_id + 1), str(next_id + 2)
        next_id += 3
        ET.SubElement(root.find("Sources"), "Source", {
            "name": file_name, "type": "midi", "flags": "", "id": source_id, "captured-for": "", "origin": ""})
        region = {"type": "midi", "position": "b0", "length": length, "start": "b0", "sync-position": "b0",
                  "ancestral-start": "b0", "ancestral-length": length, "stretch": "1", "shift": "1",
                  "muted": "0", "opaque": "1", "locked": "0", "layer": "0", "layering-index": "0",
                  "source-0": source_id, "master-source-0": source_id}
        ET.SubElement(root.find("Regions"), "Region", dict(region, name=plugin, id=whole_id, **{"whole-file": "1"}))
        ET.SubElement(playlists[route.get("midi-playlist")], "Region",
                      dict(region, name=plugin + ".1", id=region_id, **{"whole-file": "0"}))
    # The session's range, which a command-line export renders: a second and a half past the
    # last onset of any plug-in's notes (superclock ticks).
    end = max(seconds_at(NOTES[plugin][-1].tick) for plugin in plugins) + 1.5
    locations = root.find("Locations")
    for location in list(locations):
        if "IsSessionRange" in location.get("flags", ""):
            locations.remove(location)
    ET.SubElement(locations, "Location", {
        "id": str(next_id), "name": "session", "start": "a0", "end": "a%d" % round(end * SUPERCLOCK_RATE),
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    next_id += 1
    root.set("id-counter", str(next_id))
    tree.write(session_file, xml_declaration=True, encoding="UTF-8")


def read_wave(path):
    """(rate, channels as lists of floats) of a PCM (16, 24, 32 bits) or 32-bit float WAVE file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is not a WAVE file" % path)
    position = 12
    fmt = None
    samples = None
    while position + 8 <= len(data):
        kind, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif kind == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("%s has no format or no audio" % path)
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits in (16, 32):
        values = array.array("h" if bits == 16 else "i")
        values.frombytes(samples[:len(samples) // values.itemsize * values.itemsize])
        scale = 1.0 / (1 << (bits - 1))
        values = [v * scale for v in values]
    elif tag == 1 and bits == 24:
        count = len(samples) // 3
        values = [int.from_bytes(samples[3 * i:3 * i + 3], "little", signed=True) / 8388608.0
                  for i in range(count)]
    else:
        raise ValueError("%s: format %d with %d bits is not read here" % (path, tag, bits))
    frames = len(values) // channels
    return rate, [list(values[c:frames * channels:channels]) for c in range(channels)]


def loudness(channels):
    """The largest magnitude of any channel, frame by frame."""
    return [max(abs(v) for v in frame) for frame in zip(*channels)]


def key_frequency(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


def estimate_frequency(signal, rate, lowest=60.0, highest=1200.0):
    """The fundamental by autocorrelation: the first lag whose correlation comes near the best."""
    n = len(signal)
    shortest, longest = int(rate / highest), int(rate / lowest)
    if n < 2 * longest:
        return None
    correlation = {}
    for lag in range(shortest, longest + 2):
        total = sum(signal[i] * signal[i + lag] for i in range(n - lag))
        correlation[lag] = total / (n - lag)
    best = max(correlation[lag] for lag in range(shortest, longest + 1))
    if best <= 0.0:
        return None
    for lag in range(shortest + 1, longest + 1):
        c = correlation[lag]
        if c >= 0.9 * best and c >= correlation[lag - 1] and c >= correlation[lag + 1]:
            # A parabola through the peak and its neighbours places it between samples.
            a, b = correlation[lag - 1], correlation[lag + 1]
            shift = 0.5 * (a - b) / (a - 2.0 * c + b) if a - 2.0 * c + b != 0.0 else 0.0
            return rate / (lag + shift)
    return None


def partial(signal, start, length, frequency, rate):
    """The complex amplitude of the partial at frequency in signal[start:start + length], through a
    Hann window, its phase measured from sample 0: a steady partial gives the same value wherever
    the window lies, so what a later window adds is told apart from what sounded before."""
    step = 2.0 * math.pi * frequency / rate
    total = 0j
    weight = 0.0
    for i in range(length):
        n = start + i
        hann = 0.5 - 0.5 * math.cos(2.0 * math.pi * i / length)
        total += signal[n] * hann * complex(math.cos(step * n), -math.sin(step * n))
        weight += hann
    return 2.0 * total / weight


def check_answer(name, signal, rate, onset, key, delay, semitones):
    """Checks that a second note starts delay seconds after the note at onset, at its key plus
    semitones. The first note still sounds under the answer, and an octave's partial coincides with
    the note's own second harmonic: so the check compares each partial's complex amplitude with what
    it was before the answer, which a level or an autocorrelation of the mix cannot see."""
    problems = []
    expected = onset + round(delay * rate)
    own, answered = key_frequency(key), key_frequency(key + semitones)
    # Whole periods of the note: its harmonics fall on the window's zeros, off the measured partial.
    periods = math.ceil(1024 * own / rate)
    length = round(periods * rate / own)
    # Before the earliest and after the latest start the answer may have.
    before = expected - ENGINE_BLOCK - length
    after = expected + 3 * ENGINE_BLOCK
    if after + length > len(signal):
        return ["%s: the take ends before its answer" % name]

    def added(frequency, start):
        return abs(partial(signal, start, length, frequency, rate) - partial(signal, before, length, frequency, rate))

    own_level = abs(partial(signal, before, length, own, rate))
    rise = added(answered, after)
    if rise < 0.5 * own_level:
        problems.append("%s: no answer %d semitones up %.3f s after it (its partial rises by %.2g, the note's "
                        "own is %.2g)" % (name, semitones, delay, rise, own_level))
        return problems
    if added(own, after) > 0.5 * rise:
        problems.append("%s: its answer sounds at the note's own pitch, not %d semitones up" % (name, semitones))
    # The answer's onset: where its partial has risen by half, the window covers half of it.
    start = next((s for s in range(before, after + 1, 16) if added(answered, s) >= 0.5 * rise), after)
    late = start + length // 2 - expected
    if not -32 <= late <= 2 * ENGINE_BLOCK + 32:
        problems.append("%s: its answer begins %d samples from %.3f s after it" % (name, late, delay))
    return problems


def self_check(plugin, notes):
    """The table itself must be able to show the faults the take check is for."""
    problems = []
    for note in notes:
        offset = round(seconds_at(note.tick) * TAKE_RATE) % BLOCK
        # Far from a block's edges: an event played at its block's start or end is then off by
        # more than the onset tolerance.
        if not 96 <= offset <= BLOCK - 96:
            problems.append("%s: the note at tick %d is %d samples into its block" % (plugin, note.tick, offset))
    return problems


def check_take(plugin, path):
    notes = NOTES[plugin]
    problems = self_check(plugin, notes)
    rate, channels = read_wave(path)
    if rate != TAKE_RATE or len(channels) != 2:
        return ["%s: a take of %d channels at %d Hz" % (plugin, len(channels), rate)]
    level = loudness(channels)
    first = round(seconds_at(notes[0].tick) * rate)
    if max(level[:first], default=0.0) > SILENCE:
        problems.append("%s: sound before the first note" % plugin)

    for index, note in enumerate(notes):
        onset = round(seconds_at(note.tick) * rate)
        release = round(seconds_at(note.tick + note.length) * rate)
        following = notes[index + 1:]
        next_onset = round(seconds_at(following[0].tick) * rate) if following else onset + rate
        name = "%s: key %d at %.4f s (sample %d)" % (plugin, note.key, seconds_at(note.tick), onset)
        if onset + rate > len(level):
            problems.append("%s: the take ends at sample %d" % (name, len(level)))
            continue
        window = level[onset - 256:onset + rate // 2]
        heard = next((i for i, v in enumerate(window) if v > SOUND), None)
        if not note.sounds:
            if heard is not None:
                problems.append("%s: sounds although no zone plays it" % name)
            continue
        if heard is None:
            problems.append("%s: no sound" % name)
            continue
        # The voice's first output frames rise from the sample's first value; 64 frames leave
        # room for that and nothing more.
        late = heard - 256
        if not -2 <= late <= 64:
            problems.append("%s: the sound begins %d samples from its sample" % (name, late))
        if note.rings > 0.0:
            ring = level[release + round(note.rings * rate)]
            if ring <= SOUND:
                problems.append("%s: ends with its note off (level %.2g %.2f s after it)" % (name, ring, note.rings))
        if note.ends is not None:
            after = level[onset + round(note.ends * rate):next_onset - 2]
            if max(after, default=0.0) > SILENCE:
                problems.append("%s: still sounds %.2f s after its onset, past its release fade" % (name, note.ends))
        if PITCHED[plugin]:
            # 50 to 96 ms after the onset: past the attack, before any answer of the script's.
            start = onset + rate // 20
            frequency = estimate_frequency(channels[0][start:start + 2048], rate)
            expected = key_frequency(note.key)
            if frequency is None or abs(frequency / expected - 1.0) > 0.01:
                problems.append("%s: plays at %s Hz, not %.2f Hz" % (
                    name, "no clear" if frequency is None else "%.2f" % frequency, expected))
        if plugin in ANSWERS:
            problems += check_answer(name, channels[0], rate, onset, note.key, *ANSWERS[plugin])
    return problems


def check_render(plugin, path):
    notes = NOTES[plugin]
    rate, channels = read_wave(path)
    level = loudness(channels)
    problems = []
    # A host places a region's notes to within a few dozen frames from one export to the next: a
    # whole render of Ardour's has come out 12 to 19 frames early on every note, the next export of
    # the same session on time. Sound in the millisecond before the first note is that placement;
    # sound any earlier is the plug-in's.
    first = round(seconds_at(notes[0].tick) * rate) - rate // 1000
    # A host's export may dither: its quiet is a few steps of 16 bits, its notes far above them.
    quiet, loud = 2e-3, 1e-2
    early = [i for i in range(min(first, len(level))) if level[i] > quiet]
    if early:
        problems.append("%s: the render has sound before the first note (up to %.3g, from %.3f s to %.3f s)" % (
            plugin, max(level[i] for i in early), early[0] / rate, early[-1] / rate))
    for note in notes:
        if not note.sounds:
            continue
        onset = round(seconds_at(note.tick) * rate)
        window = level[onset:onset + rate // 10]
        if len(window) < rate // 10:
            problems.append("%s: the render ends before key %d at %.3f s" % (plugin, note.key, seconds_at(note.tick)))
        elif max(window) <= loud:
            problems.append("%s: the render is silent where key %d plays at %.3f s" % (
                plugin, note.key, seconds_at(note.tick)))
    return problems


def check_changed(plugin, before_path, after_path):
    """A render after a control moved must still play its notes and sound other than before: the
    difference, frame by frame over both channels, carries at least a tenth of the first render's
    energy."""
    problems = check_render(plugin, after_path)
    _, before = read_wave(before_path)
    _, after = read_wave(after_path)
    energy = sum(v * v for channel in before for v in channel)
    difference = 0.0
    for old, new in zip(before, after):
        length = max(len(old), len(new))
        old = old + [0.0] * (length - len(old))
        new = new + [0.0] * (length - len(new))
        difference += sum((a - b) ** 2 for a, b in zip(old, new))
    if energy == 0.0 or difference < 0.1 * energy:
        problems.append("%s: the render sounds as before the change (difference %.4f of its energy)" % (
            plugin, difference / energy if energy else 0.0))
    return problems


def silent_throughout(path):
    """True when a render holds no sound anywhere: what an export gives for a track that it fed
    none of its notes."""
    _, channels = read_wave(path)
    return max(loudness(channels), default=0.0) <= 2e-3


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    command = args[0]
    if command == "place-in-session" and len(args) >= 3:
        plugins = args[3:]
        if not plugins or any(p not in NOTES for p in plugins):
            print(__doc__, file=sys.stderr)
            return 2
        try:
            place_in_session(args[1], args[2], plugins)
        except (OSError, ValueError) as error:
            print("cannot place the notes: %s" % error, file=sys.stderr)
            return 1
        return 0
    if command == "silent" and len(args) == 2:
        try:
            return 0 if silent_throughout(args[1]) else 1
        except (OSError, ValueError) as error:
            print("cannot read the render: %s" % error, file=sys.stderr)
            return 2
    if len(args) < 2 or args[1] not in NOTES:
        print(__doc__, file=sys.stderr)
        return 2
    plugin = args[1]
    notes = NOTES[plugin]
    if command == "midi" and len(args) == 3:
        write_midi(notes, args[2])
        return 0
    if command == "notes" and len(args) == 2:
        for note in notes:
            print("%.6f %d %d %.6f" % (seconds_at(note.tick), note.key, note.velocity,
                                       seconds_at(note.tick + note.length) - seconds_at(note.tick)))
        return 0
    if command == "check-changed" and len(args) == 4:
        try:
            problems = check_changed(plugin, args[2], args[3])
        except (OSError, ValueError) as error:
            problems = ["%s: %s" % (plugin, error)]
        for problem in problems:
            print(problem, file=sys.stderr)
        return 1 if problems else 0
    if command in ("check-take", "check-render") and len(args) == 3:
        try:
            problems = (check_take if command == "check-take" else check_render)(plugin, args[2])
        except (OSError, ValueError) as error:
            problems = ["%s: %s" % (plugin, error)]
        for problem in problems:
            print(problem, file=sys.stderr)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
