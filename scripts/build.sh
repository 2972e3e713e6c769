#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into ./build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup-debian.sh"

build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
jobs="${SONIVAULT_JOBS:-$(nproc)}"

# Ninja starts each file as soon as what it needs exists; the Makefiles wait for every library a
# library links before starting any of its files. A folder configured before keeps its generator.
generator=()
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    generator=(-G Ninja)
fi

cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="${SONIVAULT_BUILD_TYPE:-Release}"
cmake --build "$build_dir" -j "$jobs"
