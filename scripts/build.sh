#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into ./build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup-debian.sh"

build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
jobs="${SONIVAULT_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${SONIVAULT_BUILD_TYPE:-Release}"
cmake --build "$build_dir" -j "$jobs"
