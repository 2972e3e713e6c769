#!/usr/bin/env bash
# Installs what is missing, builds, and starts Sonivault on its defaults.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"

app="${SONIVAULT_BUILD_DIR:-$root/build}/bin/Sonivault"

# A window needs an X server; without one, run inside a virtual one.
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
