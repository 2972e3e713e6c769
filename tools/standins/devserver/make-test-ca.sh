#!/bin/sh
# Makes a throwaway certificate authority and a server certificate for 127.0.0.1 and localhost
# signed by it, for sonivault-devserver:
#   ca.pem, ca.key          the authority; a client that should trust the server trusts ca.pem
#   server.pem, server.key  the server's certificate and key (--cert, --key)
# The files are for local runs and tests only: never commit them.
#
# usage: make-test-ca.sh <folder>
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 <folder>" >&2
    exit 2
fi

folder=$1
mkdir -p "$folder"
cd "$folder"
umask 077

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
    -keyout ca.key -out ca.pem -subj "/CN=Sonivault devserver test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -newkey rsa:2048 -nodes -sha256 \
    -keyout server.key -out "$work/server.csr" -subj "/CN=localhost" 2>/dev/null

cat > "$work/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT

openssl x509 -req -in "$work/server.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out server.pem -days 30 -sha256 -extfile "$work/server.ext" 2>/dev/null

rm -f ca.srl
chmod 644 ca.pem server.pem
