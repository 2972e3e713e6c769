#!/usr/bin/env bash
# A host that opens and closes each instrument plug-in fifty times in turn, as one does over a day
# of sessions:
#
#     run_instances_in_testhost.sh <sonivault-testhost> <bundle.vst3>...
#
# sonivault-testhost runs the instances one after another (--instances), each loaded, run with
# its demo content and destroyed, and prints its resident memory after each (with the memory
# the allocator keeps for later handed back). Passes when every run ends cleanly and the memory
# after the last instance stays within 24 MB of that after the first: an instance that left its
# engine, its samples or its script environment behind would add megabytes each time. The
# figures are printed.
set -euo pipefail

if (($# < 2)); then
    echo "usage: run_instances_in_testhost.sh <sonivault-testhost> <bundle.vst3>..." >&2
    exit 2
fi

host="$1"
shift
instances=50
bound_kb=$((24 * 1024))

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
for bundle in "$@"; do
    name="$(basename "$bundle" .vst3)"
    status=0
    "$host" "$bundle" --seconds 0.05 --instances "$instances" >"$work/out" 2>"$work/err" || status=$?

    first="$(sed -n 's/^resident memory after instance 1: \([0-9]*\) kB$/\1/p' "$work/out")"
    last="$(sed -n "s/^resident memory after instance $instances: \\([0-9]*\\) kB\$/\\1/p" "$work/out")"

    if ((status != 0)) || [[ -s "$work/err" ]] || [[ -z "$first" || -z "$last" ]]; then
        echo "$name: $instances instances in turn failed (exit code $status): $(cat "$work/err")" >&2
        failed=1
    elif ((last - first > bound_kb)); then
        echo "$name: resident memory grew from $first kB after the first instance to $last kB after the last" >&2
        failed=1
    else
        echo "$name: resident memory $first kB after the first instance, $last kB after instance $instances"
    fi
done

exit "$failed"
