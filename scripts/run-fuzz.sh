#!/usr/bin/env bash
# Builds the fuzz targets of the parsers with clang into their own folder and runs each for
# SONIVAULT_FUZZ_SECONDS (30 unless set) from its seed corpus in tests/fuzz/corpus/. A crash, a
# sanitizer report or a failed assertion fails the run; the input that caused it is kept in
# <folder>/crashes/<target>/ and named in the output.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup-debian.sh"

build_dir="${SONIVAULT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${SONIVAULT_FUZZ_SECONDS:-30}"
jobs="${SONIVAULT_JOBS:-$(nproc)}"

generator=()
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    generator=(-G Ninja)
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" "${generator[@]}" -DSONIVAULT_FUZZ=ON -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"

failed=()
while read -r target; do
    [[ -n "$target" ]] || continue
    crashes="$build_dir/crashes/$target"
    work="$build_dir/corpus/$target"
    mkdir -p "$crashes" "$work"
    echo "Fuzzing $target for $seconds s"
    # New inputs go to a corpus in the build folder; the seeds in the repository stay as they are.
    if ! "$build_dir/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$root/tests/fuzz/corpus/$target"; then
        failed+=("$target")
        echo "FAILED: $target; the input is in $crashes/" >&2
    fi
done < "$build_dir/fuzz-targets.txt"

if ((${#failed[@]} > 0)); then
    echo "Fuzz targets that failed: ${failed[*]}" >&2
    exit 1
fi
