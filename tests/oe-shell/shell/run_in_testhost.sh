#!/usr/bin/env bash
# Runs each instrument plug-in in sonivault-testhost for a second with the transport playing and
# its output recorded, as a music host would play it; then plays its demo instrument the notes of
# a MIDI file (demo_notes.py) and records what it plays.
#
#     run_in_testhost.sh <sonivault-testhost> <bundle.vst3>...
#
# A plug-in passes when the host loads it under its product name, takes its stereo layout,
# ends the run cleanly and the host recorded what it played, and when the notes' recording has
# each note's onset at its own sample of the MIDI file's timeline, and where the demo instrument's
# script answers each note, the answer's onset and pitch (demo_notes.py check-take).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
notes="$here/demo_notes.py"

if (($# < 2)); then
    echo "usage: run_in_testhost.sh <sonivault-testhost> <bundle.vst3>..." >&2
    exit 2
fi

host="$1"
shift

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
for bundle in "$@"; do
    name="$(basename "$bundle" .vst3)"
    take="$work/$name.wav"
    status=0
    "$host" "$bundle" --seconds 1 --playing --record "$take" >"$work/out" 2>"$work/err" || status=$?

    problems=()
    ((status == 0)) || problems+=("exit code $status")
    [[ "$(cat "$work/out")" == "$name" ]] || problems+=("printed \"$(cat "$work/out")\" instead of its name")
    # The host reports a refused layout, a lost recording or anything else on its error output.
    [[ ! -s "$work/err" ]] || problems+=("errors: $(cat "$work/err")")

    # More than a host block of stereo 32-bit samples (512 frames): the plug-in was processed.
    size="$(stat -c %s "$take" 2>/dev/null || echo 0)"
    ((size > 512 * 2 * 4)) || problems+=("a recording of $size bytes")

    if ((${#problems[@]} == 0)); then
        echo "$name ran in sonivault-testhost"
    else
        failed=1
        printf '%s in sonivault-testhost: %s\n' "$name" "${problems[@]}" >&2
        continue
    fi

    # The demo instrument's notes, from a file with a tempo map, on the host's own timeline; the
    # run lasts a second and a half past the last onset, so that every checked sound is in the take.
    midi="$work/$name.mid"
    take="$work/$name notes.wav"
    python3 "$notes" midi "$name" "$midi"
    seconds="$(python3 "$notes" notes "$name" | awk 'END { printf "%.1f", $1 + 1.5 }')"
    status=0
    "$host" "$bundle" --seconds "$seconds" --midi "$midi" --record "$take" >"$work/out" 2>"$work/err" || status=$?

    if ((status != 0)) || [[ -s "$work/err" ]]; then
        failed=1
        echo "$name in sonivault-testhost with --midi: exit code $status, errors: $(cat "$work/err")" >&2
    elif python3 "$notes" check-take "$name" "$take"; then
        echo "$name played its demo notes in sonivault-testhost"
    else
        failed=1
        echo "$name in sonivault-testhost: the recording of its demo notes is wrong (above)" >&2
    fi
done

exit "$failed"
