#!/usr/bin/env bash
# The plug-in state's round trip through Ardour 7, headless: for each instrument plug-in
# sonivault-testhost makes a state with two learned controllers, which session_states.py writes
# into an Ardour session (made by load_in_ardour.lua, one track per plug-in) the way a person would
# write it (indented, keys reordered). state_in_ardour.lua loads the session, rolls it and saves it
# again: the state Ardour then keeps must be the one the plug-in itself writes for that state, to
# the byte, and the testhost given Ardour's state must write the same bytes again. Ardour's
# settings, caches and plug-in folder live in a temporary home, as in run_in_ardour.sh.
#
#     run_state_in_ardour.sh <sonivault-testhost> <bundle.vst3>...
#
# Exit codes: 0 when every state came back, 77 (a skipped test for CTest) when Ardour is not
# installed, anything else on a failure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
states="$here/session_states.py"

if ! command -v ardour7-lua >/dev/null 2>&1; then
    echo "SKIPPED: ardour7-lua is not installed (Debian package ardour); the state was not taken through Ardour"
    exit 77
fi

scanner="${ARDOUR_VST3_SCANNER:-/usr/lib/ardour7/ardour-vst3-scanner}"
if [[ ! -x "$scanner" ]]; then
    echo "ardour7-lua is installed, but its VST3 scanner is not at $scanner" >&2
    exit 1
fi

if (($# < 2)); then
    echo "usage: run_state_in_ardour.sh <sonivault-testhost> <bundle.vst3>..." >&2
    exit 2
fi

host="$1"
shift

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The learned controllers of each edition's demo instrument: two rows a controller may take.
declare -A learned=(
    ["Sonivault Ravu"]="Groups/0/Volume=7 Groups/0/Pan=10"
    ["Sonivault Dadi"]="Groups/0/Volume=7 Groups/1/Volume=11"
)

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3"

bundles=("$@")
names=()
for bundle in "${bundles[@]}"; do
    name="$(basename "$bundle" .vst3)"
    names+=("$name")
    [[ -n "${learned[$name]:-}" ]] || { echo "no learned controllers known for $name" >&2; exit 1; }

    "$host" "$bundle" --seconds 0.3 --state-out "$work/$name fresh.state" >/dev/null
    # shellcheck disable=SC2086 # the controllers are separate words
    python3 "$states" learn "$work/$name fresh.state" "$work/$name written.state" ${learned[$name]}
    "$host" "$bundle" --seconds 0.3 --state-in "$work/$name written.state" --state-out "$work/$name.state" >/dev/null \
        2>"$work/err"

    if [[ -s "$work/err" ]]; then
        echo "$name refused its test state: $(cat "$work/err")" >&2
        exit 1
    fi
done

for bundle in "${bundles[@]}"; do
    name="$(basename "$bundle" .vst3)"
    ln -s "$(cd "$bundle" && pwd)" "$HOME/.vst3/$name.vst3"
    LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        "$scanner" -q "$HOME/.vst3/$name.vst3"
done

run_lua() {
    local log="$1"
    shift
    local status=0
    ardour7-lua "$@" >"$log" 2>&1 || status=$?
    cat "$log"

    if ((status != 0)); then
        echo "ardour7-lua $(basename "$2") ended with exit code $status" >&2
        exit 1
    fi

    # Ardour reports what went wrong inside it as error lines without failing the script. Its own
    # MIDI name documents, which a thread of its reads as the session starts, are not the
    # plug-ins' concern: on a loaded machine that reading now and then reports one of them empty.
    if grep "^\[ERROR\]" "$log" | grep -qv "^\[ERROR\]: Error parsing MIDI patch file "; then
        echo "Ardour reported errors" >&2
        exit 1
    fi
}

session="$work/session"
run_lua "$work/load.log" "$here/load_in_ardour.lua" "$session" "${names[@]}"
grep -qx "all plug-ins ran" "$work/load.log" || { echo "ardour7-lua did not make the session" >&2; exit 1; }

for name in "${names[@]}"; do
    python3 "$states" put "$session/instruments.ardour" "$name" "$work/$name written.state"
done

run_lua "$work/state.log" "$here/state_in_ardour.lua" "$session" "${names[@]}"
grep -qx "saved" "$work/state.log" || { echo "ardour7-lua did not save the session" >&2; exit 1; }

if grep -q "plug-in state refused" "$work/state.log"; then
    echo "a plug-in refused the state Ardour gave it" >&2
    exit 1
fi

failed=0
for index in "${!names[@]}"; do
    name="${names[$index]}"
    bundle="${bundles[$index]}"
    python3 "$states" get "$session/instruments.ardour" "$name" "$work/$name from Ardour.state"

    if ! cmp -s "$work/$name from Ardour.state" "$work/$name.state"; then
        echo "$name: the state Ardour saved is not the one the plug-in writes for its test state" >&2
        failed=1
        continue
    fi

    # And back in the testhost, Ardour's state saves as the same bytes.
    "$host" "$bundle" --seconds 0.3 --state-in "$work/$name from Ardour.state" \
        --state-out "$work/$name again.state" >/dev/null

    if cmp -s "$work/$name again.state" "$work/$name.state"; then
        echo "$name kept its state with two learned controllers through Ardour"
    else
        echo "$name: the state from Ardour did not save as the same bytes in sonivault-testhost" >&2
        failed=1
    fi
done

exit "$failed"
