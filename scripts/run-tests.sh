#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"

build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
cd "$build_dir"
ctest --output-on-failure -j "${SONIVAULT_JOBS:-$(nproc)}"
