#!/usr/bin/env bash
# Installs the three plug-ins (the DAW plug-in "Sonivault" and the instruments "Sonivault Ravu" and
# "Sonivault Dadi") into ~/.vst3, where Linux hosts look for VST3 plug-ins. Each instrument bundle
# carries its own content and libraries, so nothing else is copied and no variable is needed.
# Builds first (installing what is missing) unless --no-build is given. Safe to run again: each
# bundle is copied beside its old one and then put in its place, so a host never finds half of one.
#
#   scripts/install-plugins.sh [--no-build] [--to FOLDER]     (FOLDER defaults to ~/.vst3)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${SONIVAULT_BUILD_DIR:-$root/build}"
config="${SONIVAULT_BUILD_TYPE:-Release}"
destination="${HOME:?HOME is not set}/.vst3"
build=1

while (($# > 0)); do
    case "$1" in
        --no-build) build=0 ;;
        --to)
            destination="${2:?--to needs a folder}"
            shift
            ;;
        *)
            echo "usage: $0 [--no-build] [--to FOLDER]" >&2
            exit 2
            ;;
    esac
    shift
done

if ((build)); then
    "$root/scripts/build.sh"
fi

bundles=(
    "$build_dir/plugin/SonivaultPlugin_artefacts/$config/VST3/Sonivault.vst3"
    "$build_dir/engine-source/oe-shell/source/shell/SonivaultRavu_artefacts/$config/VST3/Sonivault Ravu.vst3"
    "$build_dir/engine-source/oe-shell/source/shell/SonivaultDadi_artefacts/$config/VST3/Sonivault Dadi.vst3"
)

for bundle in "${bundles[@]}"; do
    if [[ ! -d "$bundle/Contents" ]]; then
        echo "Not built: $bundle (run $root/scripts/build.sh first)" >&2
        exit 1
    fi
done

mkdir -p "$destination"

for bundle in "${bundles[@]}"; do
    name="$(basename "$bundle")"
    target="$destination/$name"
    incoming="$destination/.$name.incoming"
    outgoing="$destination/.$name.outgoing"

    rm -rf "$incoming" "$outgoing"
    cp -R --preserve=mode,timestamps "$bundle" "$incoming"

    if [[ -e "$target" ]]; then
        mv "$target" "$outgoing"
    fi

    mv "$incoming" "$target"
    rm -rf "$outgoing"
    echo "Installed $target"
done
