#!/bin/sh
# Writes the certificate bundle that the built programs trust: the system's certificate
# authorities followed by the local authority of the development web service, so the same build
# reaches real HTTPS servers and the local stand-in (server selection "local").
#
# The local authority and the stand-in's server certificate are made in <local-ca-folder> on
# first use and made again when they are missing or expire within a day. Their private keys stay
# in that folder (readable by the user only) and are never part of the bundle.
#
# usage: make-certificate-bundle.sh <bundle-file> <local-ca-folder>
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 <bundle-file> <local-ca-folder>" >&2
    exit 2
fi

bundle=$1
local_ca=$2
here=$(cd "$(dirname "$0")" && pwd)
system_bundle=/etc/ssl/certs/ca-certificates.crt

fresh() {
    [ -f "$local_ca/ca.pem" ] && [ -f "$local_ca/server.pem" ] && [ -f "$local_ca/server.key" ] \
        && openssl x509 -checkend 86400 -noout -in "$local_ca/ca.pem" >/dev/null 2>&1 \
        && openssl x509 -checkend 86400 -noout -in "$local_ca/server.pem" >/dev/null 2>&1
}

if ! fresh; then
    "$here/../tools/standins/devserver/make-test-ca.sh" "$local_ca"
fi

if [ ! -f "$system_bundle" ]; then
    echo "$system_bundle is missing: install the Debian package ca-certificates" >&2
    exit 1
fi

mkdir -p "$(dirname "$bundle")"
work=$(mktemp "$bundle.XXXXXX")
trap 'rm -f "$work"' EXIT
cat "$system_bundle" > "$work"
printf '\n# Sonivault development web service (local)\n' >> "$work"
cat "$local_ca/ca.pem" >> "$work"
chmod 644 "$work"

# Only a changed bundle is replaced, so an unchanged build leaves the file alone.
if cmp -s "$work" "$bundle"; then
    exit 0
fi
mv "$work" "$bundle"
trap - EXIT
