#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need, and unpacks
# libnode 18 (the instruments' script host) into the checkout's .cache/ folder.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
mapfile -t packages < <(grep -vE '^\s*(#|$)' "$here/debian-packages.txt")

sudo=""
if [[ "$(id -u)" != 0 ]]; then
    sudo="sudo"
fi

need_root() {
    if [[ -n "$sudo" ]] && ! command -v sudo >/dev/null; then
        echo "Run as root or install sudo" >&2
        exit 1
    fi
}

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    need_root
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# libnode 18 cannot be installed beside the newer nodejs of these machines (libnode108 conflicts
# with the "nodejs-legacy" that nodejs provides, and libnode-dev's headers are files nodejs owns),
# so its two packages are downloaded and unpacked into the ignored .cache/ folder, where the build
# finds the headers and links the library with an rpath. Its built-in modules (node-acorn and the
# others above) come from apt, under /usr/share/nodejs where libnode looks for them.
libnode_dir="$root/.cache/libnode"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
if [[ ! -f "$libnode_dir/usr/include/node/node_version.h" || ! -e "$libnode_dir/usr/lib/$multiarch/libnode.so.108" ]]; then
    echo "Unpacking libnode 18 into $libnode_dir"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    # apt-get download runs as the unprivileged _apt user when it can write the folder
    chmod 777 "$work"
    (cd "$work" && apt-get download -q libnode108 libnode-dev)
    mkdir -p "$work/root"
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$work/root"
    done
    rm -rf "$libnode_dir"
    mkdir -p "$(dirname "$libnode_dir")"
    mv "$work/root" "$libnode_dir"
fi
