#!/usr/bin/env bash
# A group a script purges goes silent, and comes back when the script loads it again:
#
#     run_purge_in_testhost.sh <sonivault-testhost> <sonivault-demo-instruments> <sonivault-content> <bundle.vst3>
#
# The test instrument (host/purge_reload: one group over a steady tone, and a script that purges
# the group on key 20 and loads it again on key 21) is made into content for the bundle's product
# and played through sonivault-testhost in real time: the tone, key 20, the tone, key 21, the
# tone. Passes when the recording holds the first tone, silence where the second would sound, and
# the third tone as loud as the first.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if (($# != 4)); then
    echo "usage: run_purge_in_testhost.sh <sonivault-testhost> <sonivault-demo-instruments> <sonivault-content> <bundle.vst3>" >&2
    exit 2
fi

host="$1"
sources_tool="$2"
content_tool="$3"
bundle="$4"
product="$(basename "$bundle" .vst3)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shellcheck source=test_content.sh
source "$here/test_content.sh"
make_test_content "$sources_tool" "$content_tool" "$here/host/purge_reload" "$product" "$work"

# Key 60 from 0 s to 1 s, key 20 at 1.2 s, key 60 from 1.5 s to 2.5 s, key 21 at 2.7 s, key 60
# from 3.5 s to 4.5 s.
write_test_midi "$work/purge.mid" 0:on:60 1:off:60 1.2:on:20 1.3:off:20 1.5:on:60 2.5:off:60 2.7:on:21 \
    2.8:off:21 3.5:on:60 4.5:off:60

status=0
"$host" "$bundle" --seconds 5 --midi "$work/purge.mid" --record "$work/purge.wav" >/dev/null 2>"$work/err" || status=$?
if ((status != 0)) || [[ -s "$work/err" ]]; then
    echo "$product: the run failed (exit code $status): $(cat "$work/err")" >&2
    exit 1
fi

NOTES_DIR="$here" python3 - "$work/purge.wav" "$product" <<'PY'
import os, sys
sys.path.insert(0, os.environ["NOTES_DIR"])
import demo_notes
rate, channels = demo_notes.read_wave(sys.argv[1])
def peak(start, end):
    return max((abs(v) for channel in channels for v in channel[int(start * rate):int(end * rate)]), default=0.0)
before, purged, reloaded = peak(0.1, 0.9), peak(1.6, 2.4), peak(3.6, 4.4)
print("%s: the tone's peak %.4f, purged %.6f, loaded again %.4f" % (sys.argv[2], before, purged, reloaded))
if before < 0.05:
    sys.exit("%s: the tone does not sound before the purge" % sys.argv[2])
if purged > 1e-4:
    sys.exit("%s: the purged group still sounds" % sys.argv[2])
if abs(reloaded - before) > 0.01 * before:
    sys.exit("%s: the group loaded again does not sound as before" % sys.argv[2])
PY
