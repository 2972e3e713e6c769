#!/usr/bin/env bash
# Runs each instrument plug-in in sonivault-testhost with a resource folder of its own: the demo
# content of the edition and a "plugins" folder holding a module library and an effect library
# built for the tests. Every instance the host makes scans the folder, so the host's standard
# output must be one or more times the scan's lines, then the plug-in's name:
#
#     Scanning custom modules...
#     EffectWobble
#     ModA
#     ModB
#     <product name>
#
#     run_custom_modules_in_testhost.sh <sonivault-testhost> <instruments folder> <module library>
#                                       <effect library> <bundle.vst3>...
set -euo pipefail

if (($# < 5)); then
    echo "usage: run_custom_modules_in_testhost.sh <sonivault-testhost> <instruments folder>" \
        "<module library> <effect library> <bundle.vst3>..." >&2
    exit 2
fi

host="$1"
instruments="$(cd "$2" && pwd)"
module_library="$3"
effect_library="$4"
shift 4

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

scan_lines=$'Scanning custom modules...\nEffectWobble\nModA\nModB'

failed=0
for bundle in "$@"; do
    name="$(basename "$bundle" .vst3)"
    resources="$work/instruments/$name"
    mkdir -p "$resources/plugins"

    for item in "$instruments/$name"/*; do
        ln -s "$item" "$resources/"
    done

    # Listed Tools.so, Wobble.so; the scan's list runs the other way.
    install -m 0755 "$module_library" "$resources/plugins/Tools.so"
    install -m 0755 "$effect_library" "$resources/plugins/Wobble.so"
    chmod 0755 "$resources/plugins"

    status=0
    SONIVAULT_INSTRUMENTS_DIR="$work/instruments" "$host" "$bundle" --seconds 0.2 >"$work/out" 2>"$work/err" ||
        status=$?

    output="$(cat "$work/out")"
    expected="$scan_lines"$'\n'"$name"
    scans=1
    while [[ "$output" != "$expected" && $scans -lt 4 ]]; do
        expected="$scan_lines"$'\n'"$expected"
        scans=$((scans + 1))
    done

    problems=()
    ((status == 0)) || problems+=("exit code $status")
    [[ "$output" == "$expected" ]] || problems+=("printed \"$output\"")
    [[ ! -s "$work/err" ]] || problems+=("errors: $(cat "$work/err")")

    if ((${#problems[@]} == 0)); then
        echo "$name scanned its custom modules in sonivault-testhost"
    else
        failed=1
        printf '%s with custom modules in sonivault-testhost: %s\n' "$name" "${problems[@]}" >&2
    fi
done

exit "$failed"
