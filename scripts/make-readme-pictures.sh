#!/usr/bin/env bash
# Makes the pictures in docs/images/ from the running program: Sonivault against the local stand-in
# of the web service (the demo account, as scripts/run-app.sh starts it) on a virtual X server of
# its own, driven with xdotool, and both instrument plug-ins' windows in the test host. Builds
# first (installing what is missing) unless --no-build is given. Nothing of the user's own data
# folder is touched: the run uses a temporary one. The clicks land at fixed points of a window of
# 1280 x 800 pixels, so a change of the browser's layout may need them moved.
#
#   scripts/make-readme-pictures.sh [--no-build]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
images="$root/docs/images"
width=1280
height=800

if [[ -z "${SONIVAULT_PICTURES_DISPLAY:-}" ]]; then
    build=1

    while (($# > 0)); do
        case "$1" in
            --no-build) build=0 ;;
            *)
                echo "usage: $0 [--no-build]" >&2
                exit 2
                ;;
        esac
        shift
    done

    if ((build)); then
        "$root/scripts/build.sh"
    fi

    # The rest runs on a screen of the pictures' size, which nothing else uses.
    export SONIVAULT_PICTURES_DISPLAY=1
    exec "$root/scripts/xvfb-run.sh" -s "-screen 0 ${width}x${height}x24" "$root/scripts/make-readme-pictures.sh"
fi

bin="$build_dir/bin"
instruments="$build_dir/engine-source/oe-shell/source/shell"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivault-pictures.XXXXXX")"
export SONIVAULT_DATA_DIR="$work/data"
mkdir -p "$images" "$SONIVAULT_DATA_DIR" "$work/service"

service_pid=""
app_pid=""

# Whether a child of this script still runs, by bash's own account. bash reaps a child as soon as
# it ends, and on a busy machine its number soon goes to another process: `kill -0` would find that
# stranger, and a signal would end it.
is_running() {
    [[ " $(jobs -rp | tr '\n' ' ') " == *" $1 "* ]]
}

clean_up() {
    if [[ -n "$app_pid" ]]; then
        if is_running "$app_pid"; then kill -TERM "$app_pid" 2>/dev/null || true; fi
        wait "$app_pid" 2>/dev/null || true
    fi
    if [[ -n "$service_pid" ]]; then
        if is_running "$service_pid"; then kill "$service_pid" 2>/dev/null || true; fi
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT

fail() {
    echo "$0: $*" >&2
    for log in "$work"/*.log; do
        echo "----- $(basename "$log") (last lines) -----" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# Waits up to $1 seconds until the command that follows succeeds.
wait_for() {
    local seconds="$1"
    shift
    for _ in $(seq 1 $((seconds * 10))); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Writes the screen's rectangle X Y W H as a PNG file, read from the X server with Xlib (through
# Python's ctypes, so that nothing beyond the Debian packages the build installs is needed).
grab() {
    python3 - "$@" <<'PY'
import ctypes, ctypes.util, struct, sys, zlib

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]

x, y, w, h = (int(value) for value in sys.argv[1:5])
xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
# ZPixmap (2) of every plane: four bytes a pixel, blue first, on a 24-bit true-colour screen.
image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, w, h, 0xffffffff, 2).contents
if image.bits_per_pixel != 32 or image.red_mask != 0xff0000 or image.blue_mask != 0xff:
    sys.exit("the display is not 24-bit true colour")
raw = ctypes.string_at(image.data, image.bytes_per_line * h)
rows = bytearray()
for row in range(h):
    line = raw[row * image.bytes_per_line:row * image.bytes_per_line + 4 * w]
    rgb = bytearray(3 * w)
    rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
    rows += b"\0" + rgb

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

with open(sys.argv[5], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
PY
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

#------------------------------------------------------------------------------
# Both instruments' windows, each in the test host, which writes the picture itself.
for name in "Sonivault Ravu" "Sonivault Dadi"; do
    file="$images/$(echo "${name#Sonivault }" | tr '[:upper:]' '[:lower:]')-window.png"
    "$bin/sonivault-testhost" "$instruments/${name// /}_artefacts/Release/VST3/$name.vst3" \
        --seconds 2 --editor-screenshot "$file" > "$work/testhost.log" 2>&1 ||
        fail "the test host could not show $name (see $work/testhost.log)"
    echo "Wrote $file"
done

#------------------------------------------------------------------------------
# The stand-in service with the demo account, on free ports that the program finds in its
# environment; the program signs in with the stored login.
"$bin/sonivault-devserver" --port 0 --api-port 0 \
    --cert "$build_dir/devserver/server.pem" --key "$build_dir/devserver/server.key" \
    --data "$work/service" --user demo:demo --demo-account demo \
    > "$work/service.txt" 2> "$work/service.log" &
service_pid=$!
wait_for 20 grep -q '^web_page_port=' "$work/service.txt" || fail "the stand-in service did not start"
SONIVAULT_LOCAL_WEB_PORT="$(sed -n 's/^port=//p' "$work/service.txt")"
SONIVAULT_LOCAL_API_PORT="$(sed -n 's/^api_port=//p' "$work/service.txt")"
SONIVAULT_LOOPBACK_API_PORTS="$(free_port),$(free_port)"
export SONIVAULT_LOCAL_WEB_PORT SONIVAULT_LOCAL_API_PORT SONIVAULT_LOOPBACK_API_PORTS

# The local service, the demo login, and no tutorial or first-use hints over the views.
options="$bin/sonivault-options"
"$options" set server_selection 3
"$options" set-credentials demo demo
for key in show_first_steps optionHasShownHelpDialogFavourites optionHasShownHelpDialogSuggestedTags \
    optionHasShownHelpDialogAudioFilters optionHasShowHelpDialogAutoKey \
    optionHasShownHelpDialogBuyingASound optionHasShownHelpDialogExportingASound \
    optionHasShownHelpDialogWhereIsMultitrack; do
    if [[ "$key" == show_first_steps ]]; then
        "$options" set "$key" 0
    else
        "$options" set "$key" 1
    fi
done

"$bin/Sonivault" > "$work/app.log" 2>&1 &
app_pid=$!

served() { grep -q "$1" "$work/service.log"; }
app_window() { xdotool search --onlyvisible --all --pid "$app_pid" --name '^Sonivault$' 2>/dev/null | head -n 1 || true; }
news_window() { xdotool search --onlyvisible --name '^Sonivault News$' 2>/dev/null | head -n 1 || true; }
shows() { [[ -n "$("$1")" ]]; }
asked_at_least() { (($(grep -c "$2" "$work/service.log") >= $1)); }

wait_for 120 served "GET /api/layouts/home 200" || fail "the browser never asked for its home page"
wait_for 30 shows app_window || fail "the program's window never showed"
window="$(app_window)"
xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" "$width" "$height"

# The news window shows once at start: its "CLOSE" button lies at the right end of its bottom row.
if wait_for 30 shows news_window; then
    for _ in $(seq 1 15); do
        news="$(news_window)"
        [[ -z "$news" ]] && break
        geometry="$(xdotool getwindowgeometry --shell "$news")"
        news_width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
        news_height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
        xdotool mousemove --sync --window "$news" $((news_width - 45)) $((news_height - 24)) click 1
        sleep 2
    done
fi

# Keys and clicks go to the main window; the pointer then rests where it covers nothing.
send() {
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool "$@"
}
rest_pointer() { xdotool mousemove --sync --window "$window" 1270 790; sleep "${1:-2}"; }
picture() {
    grab 0 0 "$width" "$height" "$images/$1"
    echo "Wrote $images/$1"
}

# Hands an address to the running program, as the desktop does with a second start.
follow() { "$bin/Sonivault" "$1" >> "$work/second.log" 2>&1 || true; }

# Explore: the tab after the launch page, with the covers of its carousels.
send key ctrl+shift+braceright
wait_for 60 asked_at_least 5 "GET /images/products/" ||
    fail "the Explore page's covers were never asked for"
rest_pointer 4
picture explore.png

# A product page: a pack of the demo shop, its items downloaded.
follow "sonivault://product/104"
wait_for 60 served "GET /api/products/104.xml 200" || fail "the product page never downloaded its pack"
rest_pointer 4
picture product-page.png

# The library, its demo folder open, with a loop in the loop editor: a click on the row plays it in
# the audition panel, whose EDIT button opens the editor.
follow "sonivault://library"
rest_pointer 3
send mousemove --sync --window "$window" 66 229 click 1
rest_pointer 3
# The rows come in no fixed order until sorted: by name, the first is a loop.
send mousemove --sync --window "$window" 386 174 click 1
rest_pointer 3
send mousemove --sync --window "$window" 470 197 click 1
rest_pointer 5
send mousemove --sync --window "$window" 205 742 click 1
rest_pointer 5
picture library-loop-editor.png

echo "Done: the pictures are in $images"
