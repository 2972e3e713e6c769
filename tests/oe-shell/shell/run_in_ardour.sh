#!/usr/bin/env bash
# Loads the instrument plug-ins into Ardour 7, headless, as a user who installed them has them: the
# README's install command puts them into the ~/.vst3 of an empty home, and nothing of ours is set
# in the environment. Ardour's own scanner indexes the bundles there (as the program does when it
# finds new plug-ins), then ardour7-lua runs load_in_ardour.lua, which makes a session with a MIDI
# track per plug-in and rolls the transport. demo_notes.py then puts a region of its notes on each
# track, render_in_ardour.lua saves the session with every track but one plug-in's muted,
# ardour7-export renders it (once per plug-in), and demo_notes.py checks that each render sounds
# where its notes are. Last, for each plug-in a control is moved through Ardour
# (param_in_ardour.lua) and the session saved: the plug-in's own state in the session must hold the
# new value, the reloaded session must show it, and its render must sound other than before. Ardour's
# settings, caches and plug-in folder live in the temporary home, so the user's own are never read
# or touched.
#
#     run_in_ardour.sh <install-plugins.sh> <build folder> <build type> <plug-in name>...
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

if (($# < 4)); then
    echo "usage: run_in_ardour.sh <install-plugins.sh> <build folder> <build type> <plug-in name>..." >&2
    exit 2
fi

install="$1"
build_dir="$2"
build_type="$3"
shift 3
names=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A failure keeps its renders, sessions and Ardour's logs beside the other tests' evidence, as the
# temporary home goes with the run.
evidence="${SONIVAULT_TEST_OUTPUT_DIR:-$build_dir/bin/test-output}/failed-ardour-$$"

# The user's environment: a home of its own and none of our variables.
while read -r variable; do
    unset "$variable"
done < <(compgen -e | grep '^SONIVAULT_' || true)
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"

SONIVAULT_BUILD_DIR="$build_dir" SONIVAULT_BUILD_TYPE="$build_type" "$install" --no-build >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "the install command failed" >&2; exit 1; }

for name in "${names[@]}"; do
    if [[ ! -d "$HOME/.vst3/$name.vst3" ]]; then
        echo "the install command put no $name.vst3 into ~/.vst3" >&2
        exit 1
    fi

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
# dropped) as error lines without failing the script. Its own MIDI name documents, which a thread
# of its reads as the session starts, are not the plug-ins' concern: on a loaded machine that
# reading now and then reports one of them empty.
if grep "^\[ERROR\]" "$log" | grep -qv "^\[ERROR\]: Error parsing MIDI patch file "; then
    echo "Ardour reported errors" >&2
    exit 1
fi

# Each plug-in instance opens its product's content as it starts; one that cannot (no content in
# the resource folder, a wrong key) says so on the error output.
if grep -q "File not found or decryption failed\|cannot find its sounds" "$log"; then
    echo "a plug-in did not open its content" >&2
    exit 1
fi

# The demo notes, rendered: the same seconds as the testhost plays them, under the session's tempo.
# Each plug-in's track is rendered alone, the session saved with the other tracks muted.
python3 "$here/demo_notes.py" place-in-session "$work/session" instruments "${names[@]}"
mkdir -p "$work/render"

# Ardour 7.3's ardour7-export races its own teardown: its main thread frees the export graph while
# the engine thread still finishes the export (a double free, SIGABRT), and now and then its main
# thread waits forever for the butler before the export starts. Both happen at the same rate, one
# export in about seventy, with no plug-in in the session and none installed (gdb and helgrind
# show both threads inside Ardour alone). A test run makes up to ten exports, and two deaths in a
# row came once in about 250 runs here: an export that dies by a signal or hangs is run again, up
# to three times in all, and says so each time; any other failure, or a third death, fails the
# test.
export_session() {
    local render="$1" status=0 attempt
    for attempt in 1 2 3; do
        status=0
        rm -f "$render"
        timeout --signal=KILL 90 ardour7-export -o "$render" "$work/session" instruments || status=$?

        if ((status < 128 || attempt == 3)); then
            break
        fi

        echo "ardour7-export ended by signal $((status - 128)) (Ardour's export teardown race); exporting once more"
    done

    return "$status"
}

# Renders the session with only the plug-in's track playing (render_in_ardour.lua saves it so,
# ardour7-export renders it); false, having said why, when Ardour made no render.
render_alone() {
    local name="$1" render="$2" log="$3" status=0
    { ardour7-lua "$here/render_in_ardour.lua" "$work/session" "$name" "${names[@]}" &&
        export_session "$render"; } >"$log" 2>&1 || status=$?
    cat "$log"

    if ((status != 0)) || ! grep -qx "saved" "$log" || [[ ! -f "$render" ]]; then
        echo "Ardour did not render $name (exit code $status)" >&2
        return 1
    fi

    # The session as this export read it, for the evidence: the next render saves it anew.
    cp "$work/session/instruments.ardour" "${render%.wav}.ardour"
}

# Ardour 7.3's export now and then plays a MIDI track's region to nobody. In a render that came out
# silent throughout, the plug-in had been handed none of the region's notes (its note-ons were
# counted in it while this was looked into) while the other track's instrument got all of its own,
# and the same saved session exported once more played. It came a few times in a thousand exports
# here, most often the first of a session. A render silent throughout is exported once more from
# the same session, and says so; any other wrong render, or a second silent one, fails the test.
export_again_if_silent() {
    local name="$1" render="$2"

    python3 "$here/demo_notes.py" silent "$render" || return 1
    echo "$name: the export is silent throughout, its notes fed to nobody (Ardour's export); exporting once more"
    cp "${render%.wav}.ardour" "$work/session/instruments.ardour"
    export_session "$render" >"$work/again.log" 2>&1 || { cat "$work/again.log"; return 1; }
}

failed=0
for index in "${!names[@]}"; do
    name="${names[$index]}"
    render="$work/render/$name.wav"

    if ! render_alone "$name" "$render" "$work/render-$index.log"; then
        failed=1
    elif python3 "$here/demo_notes.py" check-render "$name" "$render" 2>/dev/null ||
        { export_again_if_silent "$name" "$render" &&
            python3 "$here/demo_notes.py" check-render "$name" "$render" 2>/dev/null; }; then
        echo "$name rendered its demo notes in Ardour"
    else
        python3 "$here/demo_notes.py" check-render "$name" "$render" || true
        echo "$name: its render in Ardour is wrong (above)" >&2
        failed=1
    fi
done

# A control the user moves comes back with the session: tune, a quarter of its range up (six
# semitones), then the session saved, reloaded and rendered again.
changed=0.75
for index in "${!names[@]}"; do
    name="${names[$index]}"
    log="$work/change-$index.log"
    status=0
    ardour7-lua "$here/param_in_ardour.lua" "$work/session" set "$name" tune "$changed" >"$log" 2>&1 || status=$?
    cat "$log"

    if ((status != 0)) || ! grep -qx "saved" "$log"; then
        echo "Ardour did not change the tune of $name (exit code $status)" >&2
        failed=1
        continue
    fi

    # The plug-in's own state in the session holds the value, not only Ardour's copy of it.
    python3 "$here/session_states.py" get "$work/session/instruments.ardour" "$name" "$work/$name.state"
    if ! python3 -c '
import json, sys
text = open(sys.argv[1], "rb").read()
state = json.loads(text[:text.rindex(b"}") + 1])
sys.exit(0 if abs(state["parameters"].get("tune", -1) - float(sys.argv[2])) < 1e-3 else 1)' \
        "$work/$name.state" "$changed" 2>/dev/null; then
        echo "$name: the state it saved in the session does not hold tune $changed" >&2
        failed=1
    fi

    status=0
    ardour7-lua "$here/param_in_ardour.lua" "$work/session" get "$name" tune >"$log" 2>&1 || status=$?
    cat "$log"

    if ((status != 0)) || ! grep -qx "tune 0.7500" "$log"; then
        echo "$name: the reloaded session does not show tune $changed (exit code $status)" >&2
        failed=1
        continue
    fi

    before="$work/render/$name.wav"
    after="$work/render/$name retuned.wav"

    if ! render_alone "$name" "$after" "$log"; then
        failed=1
    elif python3 "$here/demo_notes.py" check-changed "$name" "$before" "$after" 2>/dev/null ||
        { export_again_if_silent "$name" "$after" &&
            python3 "$here/demo_notes.py" check-changed "$name" "$before" "$after" 2>/dev/null; }; then
        echo "$name came back retuned with the session and sounds so"
    else
        python3 "$here/demo_notes.py" check-changed "$name" "$before" "$after" || true
        echo "$name: its render after the change is wrong (above)" >&2
        failed=1
    fi
done

if ((failed)); then
    mkdir -p "$evidence" && cp -r "$work/render" "$work/session" "$work"/*.log "$evidence"/ 2>/dev/null
    echo "the renders, the session and Ardour's logs are kept in $evidence" >&2
fi

exit "$failed"
