#!/bin/sh
# Makes the instrument classifier's files in assets/classifiers/instruments: synthesises and
# measures the training sounds, fits the network and writes model.pb, model.pb.meta.json and
# tags.xml. Run from anywhere; the build folder defaults to <repository>/build.
#
#   tools/generators/classifier-generator/generate.sh [build folder]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../../.." && pwd)
build=${1:-"$repository/build"}
output="$repository/assets/classifiers/instruments"

cmake --build "$build" --target sonivault-classifier-features
features=$(find "$build" -name sonivault-classifier-features -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$features" --per-class 200 --seed 1 > "$work/features.csv"
/usr/bin/python3 "$here/fit_instrument_model.py" --features "$work/features.csv" \
    --tags "$repository/assets/devserver/system_tags.xml" --out "$output" --seed 1
