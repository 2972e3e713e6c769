#!/usr/bin/env bash
# Installs what is missing, builds, and starts Sonivault on its defaults.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"

app="${SONIVAULT_BUILD_DIR:-$root/build}/bin/Sonivault"

# Lets the desktop hand sonivault:// links to this build (the running instance takes them over).
# Only the current user's menu entry is written; missing desktop tools are not an error.
install_url_handler() {
    local applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
    mkdir -p "$applications" || return 0

    cat > "$applications/sonivault.desktop" <<DESKTOP || return 0
[Desktop Entry]
Type=Application
Name=Sonivault
Comment=Sample library for music producers
Exec="$app" %u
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

# A window needs an X server; without one, run inside a virtual one.
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
