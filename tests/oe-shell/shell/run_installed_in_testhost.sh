#!/usr/bin/env bash
# Installs the plug-ins as a user does, into the ~/.vst3 of an empty home, and runs each
# instrument from there with none of our variables set, as a host started by that user would:
#
#     run_installed_in_testhost.sh <install-plugins.sh> <build folder> <build type> <sonivault-testhost>
#
# Passes when the install command puts the three bundles into ~/.vst3 (and does again when run a
# second time), each instrument plays the demo notes where they are (demo_notes.py check-take),
# its editor shows its demo window (800 x 800, its controls drawn where the window places them)
# with nothing on the error output; and when, with the bundle's Contents/Resources removed, the
# editor tells what is missing instead (its own 600 x 400 window with the lines of the message,
# and the message on the error output) and the audio is silent and finite.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
notes="$here/demo_notes.py"

if (($# != 4)); then
    echo "usage: run_installed_in_testhost.sh <install-plugins.sh> <build folder> <build type> <sonivault-testhost>" >&2
    exit 2
fi

install="$1"
build_dir="$2"
build_type="$3"
host="$4"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home"

# The user's environment: a home and a path, none of ours (no SONIVAULT_*, no XDG_*).
as_user() {
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" ${DISPLAY:+DISPLAY="$DISPLAY"} \
        ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} "$@"
}

failed=0
fail() {
    failed=1
    echo "$*" >&2
}

# The PNG's width and height, from its header.
png_size() {
    python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%d x %d" % struct.unpack(">II", d[16:24]))' "$1"
}

# What the editor's picture lacks of what it should show, one line each (nothing when it shows it
# all): "window NAME" for the demo window of the instrument NAME, its controls in the colours its
# interface.yaml gives them, each in its own area; "message" for the text of the missing content:
# white lines on black from the left margin down the window, as a blank or a mere title would not be.
picture_lacks() {
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("no PNG picture")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", data[pos + 8:pos + 8 + size])
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + size]
        pos += 12 + size
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit("a PNG picture of another format")
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows

def near(pixel, colour):
    return all(abs(p - c) <= 3 for p, c in zip(pixel, colour))

def count(rows, area, colour):
    x, y, w, h = area
    if colour == "text":
        shows = lambda pixel: min(pixel) >= 0x70
    else:
        wanted = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        shows = lambda pixel: near(pixel, wanted)
    return sum(shows(rows[j][i]) for j in range(y, y + h) for i in range(x, x + w))

# Per window: what it shows, where (x, y, width, height), in which colour ("text": any light
# pixel, as the smoothed edges of small letters have no one colour), and at least how many pixels
# of it: enough that a window without its controls, or with one of them gone, lacks it.
windows = {
    "Sonivault Ravu": [
        ("the Reset button's border", (20, 16, 90, 30), "F58C33", 200),
        ("the volume label's text", (130, 16, 300, 30), "text", 100),
        ("the knobs' names", (300, 62, 480, 20), "text", 36),
        ("the knobs' values", (300, 138, 480, 20), "text", 60),
        ("the pads", (20, 271, 59, 59), "8A4A1C", 1500),
        ("the dynamics' picked toggle", (420, 170, 100, 30), "F58C33", 1500),
        ("the pattern's steps", (20, 350, 760, 50), "F58C33", 2000),
        ("the kit's combo box", (20, 490, 260, 28), "2A2C33", 3000),
        ("the slice editor's lane", (20, 600, 760, 170), "3A6EA5", 5000),
    ],
    "Sonivault Dadi": [
        ("the Reset button's border", (20, 16, 90, 30), "40C7B8", 200),
        ("the volume label's text", (130, 16, 300, 30), "text", 100),
        ("the knobs' names", (20, 62, 200, 20), "text", 20),
        ("the knobs' values", (20, 138, 200, 20), "text", 30),
        ("the volume slider's name and value", (508, 54, 88, 34), "text", 30),
        ("the dynamics' picked toggle", (140, 170, 100, 30), "40C7B8", 1500),
        ("the envelope's curve", (600, 70, 180, 140), "40C7B8", 150),
        ("the tag browser's picked tags", (20, 600, 380, 100), "E0A458", 600),
        ("the drop zone's border", (20, 712, 760, 68), "40C7B8", 1000),
    ],
}

width, height, rows = read_png(sys.argv[1])
what = sys.argv[2]

if what.startswith("window "):
    for name, area, colour, least in windows[what[7:]]:
        found = count(rows, area, colour)
        if found < least:
            print("%s (%d pixels of %s in %s, not %d)" % (name, found, colour, area, least))
else:
    light = [[i for i in range(width) if min(rows[j][i]) >= 200] for j in range(height)]
    lines, inside = 0, False
    for row in light:
        if row and not inside:
            lines += 1
        inside = bool(row)
    left = min((row[0] for row in light if row), default=width)
    black = sum(max(pixel) <= 10 for row in rows for pixel in row)
    if black < width * height * 9 // 10:
        print("the message's black ground (%d of %d pixels black)" % (black, width * height))
    if lines < 6:
        print("the message's lines (%d lines of text, not 6 or more)" % lines)
    if not 20 <= left <= 40:
        print("the message's left margin (its text starts at x = %d)" % left)
PY
}

# "silent" when every sample of the WAV file is 0, "finite" when it has sound and no NaN or
# infinity, "not finite" otherwise.
wav_content() {
    python3 - "$1" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
pos, fmt, bits, samples = 12, None, None, None
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    body = data[pos + 8:pos + 8 + size]
    if tag == b"fmt ":
        fmt, bits = struct.unpack("<H", body[:2])[0], struct.unpack("<H", body[14:16])[0]
    elif tag == b"data":
        samples = body
    pos += 8 + size + (size & 1)
if fmt == 3 and bits == 32:
    values = struct.unpack("<%df" % (len(samples) // 4), samples[:len(samples) // 4 * 4])
elif fmt == 1 and bits == 16:
    values = struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2])
else:
    sys.exit("unexpected WAV format %s/%s" % (fmt, bits))
if not all(math.isfinite(v) for v in values):
    print("not finite")
elif len(values) == 0 or all(v == 0 for v in values):
    print("silent")
else:
    print("finite")
PY
}

# Installing twice leaves one of each, whole.
for round in 1 2; do
    status=0
    as_user SONIVAULT_BUILD_DIR="$build_dir" SONIVAULT_BUILD_TYPE="$build_type" \
        "$install" --no-build >"$work/install.out" 2>&1 || status=$?
    ((status == 0)) || fail "the install command failed (round $round): $(cat "$work/install.out")"
done

listed="$(cd "$home/.vst3" && ls -A | sort | tr '\n' '|')"
[[ "$listed" == "Sonivault Dadi.vst3|Sonivault Ravu.vst3|Sonivault.vst3|" ]] ||
    fail "~/.vst3 holds \"$listed\" after installing twice"

for name in "Sonivault Ravu" "Sonivault Dadi"; do
    bundle="$home/.vst3/$name.vst3"
    midi="$work/$name.mid"
    take="$work/$name.wav"
    python3 "$notes" midi "$name" "$midi"
    seconds="$(python3 "$notes" notes "$name" | awk 'END { printf "%.1f", $1 + 1.5 }')"

    status=0
    as_user "$host" "$bundle" --seconds "$seconds" --midi "$midi" --record "$take" >"$work/out" 2>"$work/err" ||
        status=$?

    if ((status != 0)) || [[ -s "$work/err" ]]; then
        fail "$name from ~/.vst3: exit code $status, errors: $(cat "$work/err")"
    elif python3 "$notes" check-take "$name" "$take"; then
        echo "$name played its demo notes from ~/.vst3"
    else
        fail "$name from ~/.vst3: the recording of its demo notes is wrong (above)"
    fi

    shot="$work/$name.png"
    status=0
    as_user "$host" "$bundle" --seconds 1 --editor --editor-screenshot "$shot" >"$work/out" 2>"$work/err" || status=$?

    if ((status != 0)) || [[ -s "$work/err" ]] || [[ "$(png_size "$shot" 2>/dev/null)" != "800 x 800" ]]; then
        fail "$name from ~/.vst3: the editor ($(png_size "$shot" 2>/dev/null || echo "no picture")), exit code $status, errors: $(cat "$work/err")"
    elif lacking="$(picture_lacks "$shot" "window $name" 2>&1)" && [[ -z "$lacking" ]]; then
        echo "$name showed its demo window from ~/.vst3"
    else
        fail "$name from ~/.vst3: the editor's window lacks: $lacking"
    fi

    # Without the content the bundle carries (and none elsewhere in this home), the plug-in still
    # loads, says what is missing and plays silence.
    rm -rf "$bundle/Contents/Resources"
    take="$work/$name without content.wav"
    status=0
    as_user "$host" "$bundle" --seconds "$seconds" --midi "$midi" --record "$take" --editor \
        --editor-screenshot "$shot" >"$work/out" 2>"$work/err" || status=$?

    content="$(wav_content "$take" 2>&1 || true)"
    problems=()
    ((status == 0)) || problems+=("exit code $status")
    [[ "$content" == "silent" ]] || problems+=("the audio is $content")
    grep -q "$name cannot find its sounds" "$work/err" || problems+=("no message on the error output")
    grep -q "$bundle/Contents/Resources" "$work/err" || problems+=("the message does not name the bundle's folder")
    if [[ "$(png_size "$shot" 2>/dev/null)" != "600 x 400" ]]; then
        problems+=("the editor is $(png_size "$shot" 2>/dev/null || echo "no picture"), not the message's window")
    elif ! lacking="$(picture_lacks "$shot" message 2>&1)" || [[ -n "$lacking" ]]; then
        problems+=("the editor's window lacks: $lacking")
    fi

    if ((${#problems[@]} == 0)); then
        echo "$name without its content said so and stayed silent"
    else
        fail "$name without its content: ${problems[*]}"
    fi
done

exit "$failed"
