#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"

build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
jobs="${SONIVAULT_JOBS:-$(nproc)}"
(cd "$build_dir" && ctest --output-on-failure -j "$jobs")

# The JUCE-free layers' test programs once more under the thread sanitizer, in a build folder of
# their own that compiles only those layers (never JUCE).
tsan_dir="${SONIVAULT_TSAN_BUILD_DIR:-$root/build-tsan}"
generator=()
if [[ ! -f "$tsan_dir/CMakeCache.txt" ]]; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$tsan_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONIVAULT_SANITIZE=thread

tsan_tests=()
for t in oe_script_host_tests oe_engine_tests oe_modules_tests; do
    if cmake --build "$tsan_dir" --target help | grep -q "^$t:"; then
        tsan_tests+=("$t")
    fi
done
cmake --build "$tsan_dir" -j "$jobs" --target "${tsan_tests[@]}"
(cd "$tsan_dir" && ctest --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$")

# The engine's test programs once more under the address and undefined-behaviour sanitizers:
# out-of-range rows, stray slots and storage freed too early show there as faults.
asan_dir="${SONIVAULT_ASAN_BUILD_DIR:-$root/build-asan}"
generator=()
if [[ ! -f "$asan_dir/CMakeCache.txt" ]]; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$asan_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONIVAULT_SANITIZE=address,undefined

asan_tests=()
for t in oe_engine_tests oe_modules_tests; do
    if cmake --build "$asan_dir" --target help | grep -q "^$t:"; then
        asan_tests+=("$t")
    fi
done
cmake --build "$asan_dir" -j "$jobs" --target "${asan_tests[@]}"
(cd "$asan_dir" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${asan_tests[*]}"))\$")
