#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"

build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
jobs="${SONIVAULT_JOBS:-$(nproc)}"

# The JUCE-free layers' test programs run once more under the thread sanitizer, and the engine's
# once more under the address and undefined-behaviour sanitizers (out-of-range rows, stray slots
# and storage freed too early show there as faults), each in a build folder of its own that
# compiles only those layers (never JUCE).
tsan_dir="${SONIVAULT_TSAN_BUILD_DIR:-$root/build-tsan}"
asan_dir="${SONIVAULT_ASAN_BUILD_DIR:-$root/build-asan}"
tsan_candidates=(oe_script_host_tests oe_engine_tests oe_modules_tests oe_controls_records_tests)
asan_candidates=(oe_engine_tests oe_modules_tests oe_controls_records_tests)

# Configures a sanitizer build folder and builds those of the candidate programs it defines;
# prints the ones it built.
build_sanitized() {
    local dir="$1" sanitizers="$2"
    shift 2
    local generator=() built=()

    if [[ ! -f "$dir/CMakeCache.txt" ]]; then
        generator=(-G Ninja)
    fi

    cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSONIVAULT_SANITIZE="$sanitizers" >&2

    local targets
    targets="$(cmake --build "$dir" --target help)"

    for t in "$@"; do
        if grep -q "^$t:" <<<"$targets"; then
            built+=("$t")
        fi
    done

    cmake --build "$dir" -j "$jobs" --target "${built[@]}" >&2
    echo "${built[*]}"
}

# Runs the sanitizer builds' test programs (each one's entries: a program of several shards has
# <name>.1 and so on); runs both sets even when the first fails.
run_sanitized() {
    local tsan_tests asan_tests status=0
    read -r -a tsan_tests < <(sed -n 1p "$sanitizer_lists")
    read -r -a asan_tests < <(sed -n 2p "$sanitizer_lists")

    (cd "$tsan_dir" && ctest --output-on-failure -j "$jobs" \
        -R "^($(IFS='|'; echo "${tsan_tests[*]}"))(\\.[0-9]+)?\$") || status=1
    (cd "$asan_dir" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j "$jobs" \
        -R "^($(IFS='|'; echo "${asan_tests[*]}"))(\\.[0-9]+)?\$") || status=1
    return "$status"
}

# The main suite mostly waits on programs it starts, so the sanitizer builds compile meanwhile at
# the lowest priority, and their test programs run as soon as they are built: they take only the
# processor time the suite leaves idle, and the suite's programs are never starved by them.
sanitizer_log="$build_dir/sanitizer-builds.log"
sanitizer_lists="$build_dir/sanitizer-builds.targets"
sanitizer_tests_log="$build_dir/sanitizer-tests.log"
rm -f "$sanitizer_tests_log"
# A process group of its own, so that a failing suite stops the compilers and programs too.
set -m
(
    renice -n 19 -p "$BASHPID" >/dev/null
    build_sanitized "$tsan_dir" thread "${tsan_candidates[@]}" >"$sanitizer_lists"
    build_sanitized "$asan_dir" address,undefined "${asan_candidates[@]}" >>"$sanitizer_lists"
    run_sanitized >"$sanitizer_tests_log" 2>&1
) 2>"$sanitizer_log" &
sanitizer_builds=$!
set +m
trap 'kill -- "-$sanitizer_builds" 2>/dev/null || true' EXIT

# Twice as many slots as cores and at least eight, as most programs wait on what they start (the
# whole suite takes about a fifth of its programs' time in processor time), but only one desktop
# per core for the programs that keep a whole desktop busy (DESKTOP in
# cmake/SonivaultTargets.cmake): with two slots a core, a two-core machine's desktop programs held
# half of its four slots for most of the run and the other programs queued behind them.
slots=$((2 * jobs < 8 ? 8 : 2 * jobs))
resources="$build_dir/test-resources.json"
cat >"$resources" <<JSON
{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [{"id": "0", "slots": $jobs}]}]}
JSON
(cd "$build_dir" && ctest --output-on-failure -j "$slots" --resource-spec-file "$resources")

sanitizers_passed=true
wait "$sanitizer_builds" || sanitizers_passed=false
trap - EXIT

if [[ ! -f "$sanitizer_tests_log" ]]; then
    cat "$sanitizer_log" >&2
    echo "The sanitizer builds failed (their output is above and in $sanitizer_log)" >&2
    exit 1
fi

cat "$sanitizer_tests_log"

if ! "$sanitizers_passed"; then
    echo "The sanitizer builds' test programs failed (their output is above and in $sanitizer_tests_log)" >&2
    exit 1
fi
