#!/bin/sh
# Makes the instrument classifier's files in assets/classifiers/instruments and the recorded
# one-shots the tests classify (tests/usercontent/fixtures/instrument-recordings): installs the
# sound fonts and tools it needs, renders and varies the recorded sounds, synthesises the others,
# measures them all with the application's feature analyser, fits the network on the training
# font and scores it on the held-out one. Run from anywhere; the build folder defaults to
# <repository>/build. Seeded: a rerun writes the same files.
#
#   tools/generators/classifier-generator/generate.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../../.." && pwd)
build=${1:-"$repository/build"}
output="$repository/assets/classifiers/instruments"
fixture="$repository/tests/usercontent/fixtures/instrument-recordings"

# The sound fonts (MIT; Csound's GM bank is public domain), Sonic Pi's sample set (its drum one-shots are CC0) with the FLAC decoder
# that reads it, the fonts' renderer and the GraphDef writer's tools, installed only when missing,
# as scripts/setup-debian.sh installs the build's packages.
packages="fluidsynth fluid-soundfont-gm musescore-general-soundfont-small csound-soundfont sonic-pi-samples flac protobuf-compiler python3-protobuf python3-numpy"
missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    echo "Installing:$missing"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends $missing
fi

cmake --build "$build" --target sonivault-classifier-features
features=$(find "$build" -name sonivault-classifier-features -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two packages whose drum one-shots train the network, STK's rawwaves (MIT's wording) and
# exaDrums' kit (BSD): only their sound files are wanted, so they are downloaded and unpacked,
# not installed.
mkdir -p "$work/packages/root"
if ! (cd "$work/packages" && apt-get download -q stk exadrums); then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
    (cd "$work/packages" && apt-get download -q stk exadrums)
fi
for deb in "$work/packages"/*.deb; do
    dpkg-deb -x "$deb" "$work/packages/root"
done

/usr/bin/python3 "$here/render_sources.py" --out "$work/sounds" --seed 1 --fixture "$work/fixture" \
    --packages "$work/packages/root"

# Measuring is the slow part: four measurers over interleaved quarters of the list.
"$features" --per-class 200 --seed 1 > "$work/synthesised.csv"
pids=""
for part in 0 1 2 3; do
    awk -v part=$part 'NR % 4 == part' "$work/sounds/sounds.tsv" > "$work/list$part.tsv"
    "$features" --list "$work/list$part.tsv" > "$work/recorded$part.csv" &
    pids="$pids $!"
done
for pid in $pids; do
    wait "$pid"
done

/usr/bin/python3 "$here/fit_instrument_model.py" --tags "$repository/assets/devserver/system_tags.xml" \
    --out "$output" --seed 1 --held-out fluidr3 --report "$work/held-out.txt" \
    --features "$work/synthesised.csv" "$work/recorded0.csv" "$work/recorded1.csv" "$work/recorded2.csv" "$work/recorded3.csv"

rm -f "$fixture"/*.wav
mkdir -p "$fixture"
cp "$work/fixture"/*.wav "$fixture"/
