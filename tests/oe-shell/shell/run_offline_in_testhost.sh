#!/usr/bin/env bash
# A host's offline bounce of a long streamed sample against the same render in real time:
#
#     run_offline_in_testhost.sh <sonivault-testhost> <sonivault-demo-instruments> <sonivault-content> <bundle.vst3>
#
# The test instrument (host/long_tone: one zone over a sample a minute long, which plays from its
# stream for nearly all of it) is made into content for the bundle's product, and one held note
# is rendered through sonivault-testhost twice: with --offline, as fast as the plug-in goes and
# told that it runs non-realtime, and in real time. Passes when the bounce has no gap (no 10 ms
# of silence while the note sounds) and equals the real-time render within the interpolator's
# rounding. A real-time render that itself has a gap (a machine too loaded to keep up in real
# time) is no reference: it is taken again, up to three times in all.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if (($# != 4)); then
    echo "usage: run_offline_in_testhost.sh <sonivault-testhost> <sonivault-demo-instruments> <sonivault-content> <bundle.vst3>" >&2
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
make_test_content "$sources_tool" "$content_tool" "$here/host/long_tone" "$product" "$work"

# Key 60 held from the first sample for 61 s.
write_test_midi "$work/long.mid" 0:on:60 61:off:60

# "gap AT" when 10 ms go silent while the note sounds (0.1 s to 59.9 s); "whole" otherwise.
gaps() {
    python3 - "$1" <<'PY'
import sys
sys.path.insert(0, __import__("os").environ["NOTES_DIR"])
import demo_notes
rate, channels = demo_notes.read_wave(sys.argv[1])
left = channels[0]
window = rate // 100
for start in range(rate // 10, int(59.9 * rate) - window, window):
    if start + window > len(left) or max(abs(v) for v in left[start:start + window]) < 1e-4:
        print("gap at %.2f s" % (start / rate))
        sys.exit(0)
print("whole")
PY
}
export NOTES_DIR="$here"

status=0
"$host" "$bundle" --offline --seconds 62 --midi "$work/long.mid" --record "$work/offline.wav" >/dev/null 2>"$work/err" ||
    status=$?
if ((status != 0)) || [[ -s "$work/err" ]]; then
    echo "$product: the offline bounce failed (exit code $status): $(cat "$work/err")" >&2
    exit 1
fi

offline="$(gaps "$work/offline.wav")"
if [[ "$offline" != "whole" ]]; then
    echo "$product: the offline bounce has a $offline" >&2
    exit 1
fi

for attempt in 1 2 3; do
    "$host" "$bundle" --seconds 62 --midi "$work/long.mid" --record "$work/realtime.wav" >/dev/null 2>"$work/err" ||
        { echo "$product: the real-time render failed: $(cat "$work/err")" >&2; exit 1; }
    realtime="$(gaps "$work/realtime.wav")"
    [[ "$realtime" == "whole" ]] && break
    echo "the real-time render $attempt has a $realtime: the machine did not keep up, taken again"
done

if [[ "$realtime" != "whole" ]]; then
    echo "$product: no real-time render without a gap in three attempts" >&2
    exit 1
fi

python3 - "$work/offline.wav" "$work/realtime.wav" "$product" <<'PY'
import os, sys
sys.path.insert(0, os.environ["NOTES_DIR"])
import demo_notes
_, offline = demo_notes.read_wave(sys.argv[1])
_, realtime = demo_notes.read_wave(sys.argv[2])
length = min(len(offline[0]), len(realtime[0]))
worst = max(abs(a - b) for o, r in zip(offline, realtime) for a, b in zip(o[:length], r[:length]))
if length < 61 * 44100 or worst > 1e-4:
    sys.exit("%s: the bounce differs from the real-time render by up to %g over %d samples" % (sys.argv[3], worst, length))
print("%s bounced a minute of streamed sound offline as it plays in real time" % sys.argv[3])
PY
