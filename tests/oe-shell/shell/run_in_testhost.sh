#!/usr/bin/env bash
# Runs each instrument plug-in in sonivault-testhost for a second with the transport playing and
# its output recorded, as a music host would play it.
#
#     run_in_testhost.sh <sonivault-testhost> <bundle.vst3>...
#
# A plug-in passes when the host loads it under its product name, takes its stereo layout,
# ends the run cleanly and the host recorded what it played.
set -euo pipefail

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
    fi
done

exit "$failed"
