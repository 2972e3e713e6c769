#!/usr/bin/env bash
# Installs what is missing, builds, and starts Sonivault on its defaults.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"

# Whether a child of this script still runs, by bash's own account. bash reaps a child as soon as
# it ends, and on a busy machine its number soon goes to another process: `kill -0` would find that
# stranger, and a signal would end it.
is_running() {
    [[ " $(jobs -rp | tr '\n' ' ') " == *" $1 "* ]]
}

build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
app="$build_dir/bin/Sonivault"

# Lets the desktop hand sonivault:// links to this build (the running instance takes them over).
# Only the current user's menu entry is written; missing desktop tools are not an error.
install_url_handler() {
    local applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$applications" || return 0

    # Quoted only when it must be: xdg-open without a desktop session takes the first word as it
    # stands, quotes included.
    local exec_path="$app"
    case "$app" in *[[:space:]]*) exec_path="\"$app\"" ;; esac

    cat > "$applications/sonivault.desktop" <<DESKTOP || return 0
[Desktop Entry]
Type=Application
Name=Sonivault
Comment=Sample library for music producers
Exec=$exec_path %u
Terminal=false
NoDisplay=false
Categories=AudioVideo;Audio;
MimeType=x-scheme-handler/sonivault;
DESKTOP

    if command -v update-desktop-database >/dev/null; then
        update-desktop-database "$applications" >/dev/null 2>&1 || true
    fi
    if command -v xdg-mime >/dev/null; then
        xdg-mime default sonivault.desktop x-scheme-handler/sonivault >/dev/null 2>&1 || true
    fi
}
install_url_handler

# The local stand-in of the web service, on the ports of the "local" server selection, with a
# demo account. Its state (what the program sends it) is kept in the build folder. The build made
# its certificate with the local authority that the program's certificate bundle trusts.
demo_user="${SONIVAULT_DEMO_USER:-demo}"
demo_password="${SONIVAULT_DEMO_PASSWORD:-demo}"
service_log="$build_dir/devserver/devserver.log"
service_pid=""

start_service() {
    mkdir -p "$build_dir/devserver/state"
    "$build_dir/bin/sonivault-devserver" \
        --cert "$build_dir/devserver/server.pem" --key "$build_dir/devserver/server.key" \
        --data "$build_dir/devserver/state" --user "$demo_user:$demo_password" \
        --demo-account "$demo_user" \
        > "$service_log" 2>&1 &
    service_pid=$!

    # It prints its ports once it listens, or ends when it cannot; the news pages' port comes
    # last. The program learns that one from the service's news answer, so it needs no setting.
    for _ in $(seq 1 100); do
        if grep -q '^web_page_port=' "$service_log" 2>/dev/null; then
            return 0
        fi
        if ! is_running "$service_pid"; then
            service_pid=""
            echo "The local web service did not start (see $service_log); a running one on ports 3000 and 3001 is used if there is one." >&2
            return 0
        fi
        sleep 0.1
    done
}

stop_service() {
    if [[ -n "$service_pid" ]]; then
        if is_running "$service_pid"; then kill "$service_pid" 2>/dev/null || true; fi
        wait "$service_pid" 2>/dev/null || true
    fi
}

# A simulated Digitakt on loopback MIDI ports in the build folder, in its demo state (a few short
# sounds on its drive, in RAM and on tracks); the program finds its ports through the same folder.
loopback_dir="$build_dir/midi-loopback"
sampler_log="$build_dir/simsampler/simsampler.log"
sampler_pid=""

start_sampler() {
    mkdir -p "$loopback_dir" "$build_dir/simsampler/state"
    SONIVAULT_MIDI_LOOPBACK_DIR="$loopback_dir" "$build_dir/bin/sonivault-simsampler" \
        --port "Elektron Digitakt" --storage "$build_dir/simsampler/state" --demo \
        > "$sampler_log" 2>&1 &
    sampler_pid=$!

    for _ in $(seq 1 100); do
        if grep -q '^ready' "$sampler_log" 2>/dev/null; then
            return 0
        fi
        if ! is_running "$sampler_pid"; then
            sampler_pid=""
            echo "The simulated sampler did not start (see $sampler_log)." >&2
            return 0
        fi
        sleep 0.1
    done
}

stop_helpers() {
    if [[ -n "$sampler_pid" ]]; then
        if is_running "$sampler_pid"; then kill "$sampler_pid" 2>/dev/null || true; fi
        wait "$sampler_pid" 2>/dev/null || true
    fi
    stop_service
}

start_service
start_sampler
trap stop_helpers EXIT
export SONIVAULT_MIDI_LOOPBACK_DIR="$loopback_dir"

# Select the local service and sign the demo account in, as the login window would.
options="$build_dir/bin/sonivault-options"
"$options" set server_selection 3
"$options" set-credentials "$demo_user" "$demo_password"

# A stop asked of this script (SIGTERM from `timeout` or a service manager, Ctrl+C) is passed on
# to the program, which then quits in order; the helpers stop only once it has ended.
run_program() {
    "$@" <&0 &
    local program=$!
    trap 'if is_running "$program"; then kill -TERM "$program" 2>/dev/null || true; fi' TERM INT

    local status
    while :; do
        status=0
        wait "$program" || status=$?

        # A signal ends the wait early; the program is waited for again until it has ended.
        is_running "$program" || break
    done

    trap - TERM INT
    return "$status"
}

# A window needs an X server; without one, run inside a virtual one.
status=0
if [[ -z "${DISPLAY:-}" ]] && command -v Xvfb >/dev/null; then
    run_program "$root/scripts/xvfb-run.sh" "$app" "$@" || status=$?
else
    run_program "$app" "$@" || status=$?
fi
exit "$status"
