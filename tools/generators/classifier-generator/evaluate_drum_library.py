#!/usr/bin/python3
"""Measures the instrument tagging on a recorded drum library that the classifier never saw: each
kit folder holds a Hydrogen drumkit.xml whose instrument names ("Kick", "Snare Rock", "Hi Hat
Closed", "Floor Tom", "Crash", "Hand Clap"...) say what every sample is. The files are copied
under neutral names (so that the file-name rules cannot help) and tagged by sonivault-analyse,
the application's own tagger chain. With --names maker they keep the file names their kit's maker
gave them ("kick_01.wav", "HH2_03.aiff"), each in a numbered folder of its own, as they would lie
in a user's library: the file-name rules then add what the names say.

    evaluate_drum_library.py --analyse <sonivault-analyse> [--kits <folder>] [--names neutral|maker]

The classifier read is the checkout's (assets/classifiers/instruments) unless SONIVAULT_ASSETS_DIR
names another asset folder.

Prints, per drum class, the share of files whose instrument tags are all of that class, the
share that carry a melodic tag, and the share given no instrument tag. Evaluation only: nothing
of the library is kept or trained on."""

import argparse
import glob
import os
import re
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree

# The class of a kit instrument by its name, first match wins; names matching none (cowbells,
# congas, effects, loops) still count as drum files for the melodic share.
CLASSES = [
    ("clap", r"clap"),
    ("hat", r"\bhh\b|ohh|hat|hi-hat|hihat"),
    ("cymbal", r"crash|ride|splash|china|cymbal"),
    ("tom", r"\btom"),
    ("kick", r"kick|bass ?drum|\bbd\b"),
    ("snare", r"snare(?!.*rim)"),
]
RIGHT = {
    "kick": {"Kick"}, "snare": {"Snare"}, "clap": {"Clap"}, "tom": {"Tom"}, "cymbal": {"Cymbal"},
    "hat": {"Hi-Hat", "Closed Hat", "Open Hat"},
}
MELODIC = {"Bass", "Piano", "Organ", "Guitar", "Strings", "Brass", "Pad", "Lead", "Pluck", "Vocal",
           "Synth", "Keys", "Electric Piano", "Arp", "Acoustic Guitar", "Electric Guitar", "Synth Bass"}
DRUM_TAGS = {"Kick", "Snare", "Clap", "Tom", "Cymbal", "Hi-Hat", "Closed Hat", "Open Hat", "Shaker",
             "Percussion", "Drums"}
AUDIO = (".wav", ".flac", ".aif", ".aiff", ".ogg")


def kit_files(kits):
    """(kit, instrument name, path) of every sample of every kit, each path once."""
    seen = set()
    for xml_path in sorted(glob.glob(os.path.join(kits, "*", "drumkit.xml"))):
        root = ElementTree.parse(xml_path).getroot()
        ns = root.tag.split("}")[0] + "}" if "}" in root.tag else ""
        folder = os.path.dirname(xml_path)
        for instrument in root.iter(ns + "instrument"):
            name = instrument.findtext(ns + "name") or ""
            for element in instrument.iter(ns + "filename"):
                path = os.path.join(folder, element.text or "")
                if path.lower().endswith(AUDIO) and os.path.isfile(path) and path not in seen:
                    seen.add(path)
                    yield os.path.basename(folder), name, path


def drum_class(name):
    lowered = name.lower()
    for label, pattern in CLASSES:
        if re.search(pattern, lowered):
            return label
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--analyse", required=True)
    parser.add_argument("--kits", default="/usr/share/hydrogen/data/drumkits")
    parser.add_argument("--names", choices=["neutral", "maker"], default="neutral",
                        help="copy the files under neutral names or under their makers' names")
    parser.add_argument("--verbose", action="store_true", help="also list the tags each class was given")
    args = parser.parse_args()

    environment = dict(os.environ)
    here = os.path.dirname(os.path.abspath(__file__))
    environment.setdefault("SONIVAULT_ASSETS_DIR", os.path.join(here, "..", "..", "..", "assets"))
    files = list(kit_files(args.kits))
    with tempfile.TemporaryDirectory() as work:
        neutral = []
        for i, (kit, name, path) in enumerate(files):
            if args.names == "maker":
                os.mkdir(os.path.join(work, "%04d" % i))
                copy = os.path.join(work, "%04d" % i, os.path.basename(path))
            else:
                copy = os.path.join(work, "%04d%s" % (i, os.path.splitext(path)[1].lower()))
            shutil.copyfile(path, copy)
            neutral.append(copy)
        # A line starts with the file's name, which may hold spaces and repeat across kits, so
        # the lines are matched to the files in the order they were given.
        tags = {}
        for start in range(0, len(neutral), 200):
            batch = neutral[start:start + 200]
            out = subprocess.run([args.analyse] + batch, check=True,
                                 capture_output=True, text=True, env=environment).stdout
            pending = iter(batch)
            expected = next(pending, None)
            for line in out.splitlines():
                if expected is None or not line.startswith(os.path.basename(expected) + " "):
                    continue
                rest = line[len(os.path.basename(expected)):]
                given = rest.split(" tags=", 1)[1].split(",") if " tags=" in rest else None
                tags[expected] = None if given is None else {t.strip() for t in given if t.strip()}
                expected = next(pending, None)

    results, given_sets = {}, {}
    melodic_files = drum_files = errors = 0
    for (kit, name, path), copy in zip(files, neutral):
        given = tags.get(copy)
        if given is None:
            errors += 1
            continue
        instruments = given & (DRUM_TAGS | MELODIC)
        drum_files += 1
        melodic_files += bool(instruments & MELODIC)
        label = drum_class(name)
        if label:
            row = results.setdefault(label, [0, 0, 0, 0])
            row[0] += 1
            row[1] += bool(instruments) and instruments <= RIGHT[label]
            row[2] += bool(instruments & MELODIC)
            row[3] += not instruments
            given_sets.setdefault(label, {}).setdefault(", ".join(sorted(instruments)) or "-", []).append(name)

    print("%d drum files of %d kits, %d not readable" % (drum_files, len({f[0] for f in files}), errors))
    print("%-7s %5s %8s %8s %8s" % ("class", "files", "right", "melodic", "untagged"))
    for label, _ in CLASSES:
        if label in results:
            n, right, melodic, untagged = results[label]
            print("%-7s %5d %7.0f %% %7.0f %% %7.0f %%" % (label, n, 100.0 * right / n, 100.0 * melodic / n, 100.0 * untagged / n))
    if args.verbose:
        for label, sets in sorted(given_sets.items()):
            print(label + ":")
            for text, names in sorted(sets.items(), key=lambda item: -len(item[1])):
                print("  %4d %s (%s)" % (len(names), text, ", ".join(sorted(set(names))[:4])))
    print("melodic tags on %.1f %% of all drum files" % (100.0 * melodic_files / max(drum_files, 1)))


if __name__ == "__main__":
    main()
