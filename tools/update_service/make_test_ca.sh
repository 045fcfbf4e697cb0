#!/bin/sh
# make_test_ca.sh DIR [NAMES]: a throw-away certificate authority for update_service, written into
# DIR:
#   cacert.pem   the CA certificate (copied beside launcher.exe so that it is trusted)
#   server.pem   the server certificate for NAMES (a subjectAltName value; default
#                "IP:127.0.0.1,DNS:localhost"), signed by the CA
#   server.key   its private key
# Every run makes new keys; nothing here is fit for anything but tests and the demo.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: make_test_ca.sh DIR [NAMES]" >&2
  exit 2
fi
dir=$1
names=${2:-IP:127.0.0.1,DNS:localhost}
mkdir -p "$dir"
cd "$dir"

# openssl talks on standard error even when all is well; show it only when a step fails.
quiet() {
  out=$("$@" 2>&1) || { echo "$out" >&2; exit 1; }
}

# The CA's key is RSA so that what it signs carries RSA signatures: Wine's crypt32 rejects an ECDSA
# signature whose r or s is shorter than the curve's size (a leading zero byte, about one signature
# in 128), so Windows tests failed verification of a fresh CA now and then.
quiet openssl req -x509 -new -newkey rsa:2048 -nodes \
  -keyout ca.key -out cacert.pem -days 30 -subj "/CN=update_service test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout server.key -out server.csr -subj "/CN=127.0.0.1"
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$names
EXT
quiet openssl x509 -req -in server.csr -CA cacert.pem -CAkey ca.key -CAcreateserial \
  -out server.pem -days 30 -extfile server.ext
rm -f server.csr server.ext cacert.srl
chmod 600 ca.key server.key
