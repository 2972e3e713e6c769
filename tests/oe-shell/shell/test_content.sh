# What the test-instrument runs in sonivault-testhost share; sourced by run_offline_in_testhost.sh
# and run_purge_in_testhost.sh.

# make_test_content <sonivault-demo-instruments> <sonivault-content> <instrument sources> <product> <work folder>
# Makes the test instrument's sources (host/<name>: its .instrument, scripts and sounds.txt) into
# the product's content under <work folder>/instruments and points SONIVAULT_INSTRUMENTS_DIR there.
make_test_content() {
    local sources_tool="$1" content_tool="$2" sources="$3" product="$4" work="$5"
    "$sources_tool" "$sources" "$work/sources" >/dev/null
    mkdir -p "$work/instruments/$product"
    "$content_tool" make --lossless "$work/sources" "$work/instruments/$product/$product" >/dev/null
    export SONIVAULT_INSTRUMENTS_DIR="$work/instruments"
}

# write_test_midi <file.mid> SECONDS:on|off:KEY...
# A format 0 file at 120 BPM (480 ticks a beat) holding the notes as given, velocity 100.
write_test_midi() {
    python3 - "$@" <<'PY'
import struct, sys
def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)
events, last = b"", 0
for entry in sys.argv[2:]:
    seconds, kind, key = entry.split(":")
    tick = round(float(seconds) * 960)
    on = kind == "on"
    events += vlq(tick - last) + bytes([0x90 if on else 0x80, int(key), 100 if on else 0])
    last = tick
events += vlq(0) + b"\xff\x2f\x00"
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)
PY
}
