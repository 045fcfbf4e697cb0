#!/usr/bin/env bash
# download_vs_curl.sh BUILD_DIR [SIZE]: a file of SIZE (default 1G) over loopback HTTPS from
# update_service, fetched by CurlDownloader (bench/download_bench.cpp) and by the curl command
# line on the same URL; prints wall time, throughput and peak memory of each, and the ratios.
set -euo pipefail
build=$(cd "$1" && pwd)
size=${2:-1G}
bin=$build/bin
work=$(mktemp -d)
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

sh "$bin/make_test_ca.sh" "$work/ca"
mkdir -p "$work/root" "$work/app"
head -c "$size" /dev/urandom > "$work/root/big.bin"
# The downloader trusts the bundle beside its program, as the launcher does.
cp "$bin/download_bench" "$work/ca/cacert.pem" "$work/app/"

"$bin/update_service" --port 0 --port-file "$work/port" --cert "$work/ca/server.pem" \
  --key "$work/ca/server.key" --root "$work/root" > /dev/null &
service_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
url="https://127.0.0.1:$(cat "$work/port")/big.bin"
bytes=$(stat -c %s "$work/root/big.bin")

. "$(dirname "$0")/peak_time.sh"

read -r ours_s ours_kib < <(measure "$work/app/download_bench" "$url" "$work/ours.bin")
cmp -s "$work/root/big.bin" "$work/ours.bin" || { echo "CurlDownloader: wrong content" >&2; exit 1; }
rm -f "$work/ours.bin"
read -r curl_s curl_kib < <(measure curl -sS --fail --cacert "$work/ca/cacert.pem" -o "$work/curl.bin" "$url")
cmp -s "$work/root/big.bin" "$work/curl.bin" || { echo "curl: wrong content" >&2; exit 1; }

awk -v b="$bytes" -v os="$ours_s" -v ok="$ours_kib" -v cs="$curl_s" -v ck="$curl_kib" 'BEGIN {
  printf "bytes %d\n", b
  printf "CurlDownloader  %7.2f s  %8.1f MiB/s  peak RSS %7d KiB\n", os, b / os / 1048576, ok
  printf "curl            %7.2f s  %8.1f MiB/s  peak RSS %7d KiB\n", cs, b / cs / 1048576, ck
  printf "throughput ratio (CurlDownloader / curl) %.2f, peak memory ratio %.2f\n", cs / os, ok / ck
}'
