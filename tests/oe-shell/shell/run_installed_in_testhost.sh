#!/usr/bin/env bash
# Installs the plug-ins as a user does, into the ~/.vst3 of an empty home, and runs each
# instrument from there with none of our variables set, as a host started by that user would:
#
#     run_installed_in_testhost.sh <install-plugins.sh> <build folder> <build type> <sonivault-testhost>
#
# Passes when the install command puts the three bundles into ~/.vst3 (and does again when run a
# second time), each instrument plays the demo notes where they are (demo_notes.py check-take),
# its editor shows its demo window (800 x 800) with nothing on the error output; and when, with the
# bundle's Contents/Resources removed, the editor tells what is missing instead (its own 600 x 400
# window and the message on the error output) and the audio is silent and finite.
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
    else
        echo "$name showed its demo window from ~/.vst3"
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
    [[ "$(png_size "$shot" 2>/dev/null)" == "600 x 400" ]] ||
        problems+=("the editor is $(png_size "$shot" 2>/dev/null || echo "no picture"), not the message's window")

    if ((${#problems[@]} == 0)); then
        echo "$name without its content said so and stayed silent"
    else
        fail "$name without its content: ${problems[*]}"
    fi
done

exit "$failed"
