#!/usr/bin/env bash
# Loads the instrument plug-ins into Ardour 7, headless: Ardour's own scanner indexes the bundles
# (as the program does when it finds new plug-ins), then ardour7-lua runs load_in_ardour.lua,
# which makes a session with a MIDI track per plug-in and rolls the transport. demo_notes.py then
# puts a region of its notes on each track, render_in_ardour.lua saves the session with every
# track but one plug-in's muted, ardour7-export renders it (once per plug-in), and
# demo_notes.py checks that each render sounds where its notes are. Ardour's settings, caches and
# plug-in folder live in a temporary home, so the user's own are never read or touched.
#
#     run_in_ardour.sh <bundle.vst3>...
#
# Exit codes: 0 when every plug-in ran, 77 (a skipped test for CTest) when Ardour is not
# installed, anything else on a failure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v ardour7-lua >/dev/null 2>&1 || ! command -v ardour7-export >/dev/null 2>&1; then
    echo "SKIPPED: ardour7-lua or ardour7-export is not installed (Debian package ardour); the plug-ins were not run in Ardour"
    exit 77
fi

scanner="${ARDOUR_VST3_SCANNER:-/usr/lib/ardour7/ardour-vst3-scanner}"
if [[ ! -x "$scanner" ]]; then
    echo "ardour7-lua is installed, but its VST3 scanner is not at $scanner" >&2
    exit 1
fi

if (($# == 0)); then
    echo "usage: run_in_ardour.sh <bundle.vst3>..." >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3"

names=()
for bundle in "$@"; do
    if [[ ! -d "$bundle" ]]; then
        echo "no bundle at $bundle" >&2
        exit 1
    fi

    name="$(basename "$bundle" .vst3)"
    names+=("$name")
    ln -s "$(cd "$bundle" && pwd)" "$HOME/.vst3/$name.vst3"

    # The scanner runs with Ardour's libraries, as ardour7-lua sets them up.
    LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        "$scanner" -q "$HOME/.vst3/$name.vst3"
done

log="$work/ardour.log"
status=0
ardour7-lua "$here/load_in_ardour.lua" "$work/session" "${names[@]}" >"$log" 2>&1 || status=$?
cat "$log"

if ((status != 0)); then
    echo "ardour7-lua ended with exit code $status" >&2
    exit 1
fi

if ! grep -qx "all plug-ins ran" "$log"; then
    echo "ardour7-lua did not finish its checks" >&2
    exit 1
fi

# Ardour reports what went wrong inside it (a plug-in that failed to activate, a processor it
# dropped) as error lines without failing the script.
if grep -q "^\[ERROR\]" "$log"; then
    echo "Ardour reported errors" >&2
    exit 1
fi

# Each plug-in instance opens its product's content as it starts; one that cannot (no content in
# the resource folder, a wrong key) says so on the error output.
if grep -q "File not found or decryption failed" "$log"; then
    echo "a plug-in did not open its content" >&2
    exit 1
fi

# The demo notes, rendered: the same seconds as the testhost plays them, under the session's tempo.
# Each plug-in's track is rendered alone, the session saved with the other tracks muted.
python3 "$here/demo_notes.py" place-in-session "$work/session" instruments "${names[@]}"
mkdir -p "$work/render"

failed=0
for index in "${!names[@]}"; do
    name="${names[$index]}"
    render="$work/render/$name.wav"
    log="$work/render-$index.log"
    status=0
    { ardour7-lua "$here/render_in_ardour.lua" "$work/session" "$name" "${names[@]}" &&
        ardour7-export -o "$render" "$work/session" instruments; } >"$log" 2>&1 || status=$?
    cat "$log"

    if ((status != 0)) || ! grep -qx "saved" "$log"; then
        echo "Ardour did not render $name (exit code $status)" >&2
        failed=1
    elif [[ ! -f "$render" ]]; then
        echo "Ardour wrote no render of $name" >&2
        failed=1
    elif python3 "$here/demo_notes.py" check-render "$name" "$render"; then
        echo "$name rendered its demo notes in Ardour"
    else
        echo "$name: its render in Ardour is wrong (above)" >&2
        failed=1
    fi
done

exit "$failed"
