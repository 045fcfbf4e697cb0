#!/usr/bin/env bash
# Whole launcher start to client start, in a current installation against the local update
# service: the median wall time of N launcher runs (each ends once the client is confirmed).
#   bench/launcher_start.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-21}
bin=$build/bin
work=$(mktemp -d /tmp/kx_bench_start.XXXXXX)
service=0
# The clients end by themselves (client_lifetime_ms); only the service is ours to stop, by its id,
# so that no other program on the machine is touched.
trap '[ "$service" -eq 0 ] || kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/make_test_ca.sh" "$work/ca" >/dev/null
mkdir -p "$work/root" "$work/install/Config" "$work/install/data" "$work/release/data"
"$bin/update_service" --cert "$work/ca/server.pem" --key "$work/ca/server.key" \
  --root "$work/root" --port-file "$work/port" --parent-pid $$ >/dev/null 2>&1 &
service=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base="https://127.0.0.1:$(cat "$work/port")/"

install=$work/install
cp "$bin/launcher.exe" "$bin/TavrinAide.exe" "$work/ca/cacert.pem" "$install/"
printf '[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=%s\r\nbrand=%s\r\nnetbar=%s\r\ndata=%s\r\n' \
  "$base" "$base" "$base" "$base" > "$install/client.ini"
echo "data" > "$install/data/data.txt"
cp "$install/data/data.txt" "$work/release/data/"
"$bin/publish" --root "$work/root" --release "$work/release" --version 1141 --channel TavrinOwe \
  --base-url "$base" --is-update 0 >/dev/null
echo 100 > "$install/client_lifetime_ms"

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$install/launcher.exe"
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
  sleep 0.3  # the client ends before the next start
done
started=$(wc -l < "$install/client_argv.jsonl")
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
echo "launcher start to client start: median ${median} us over ${runs} runs (${started} client starts)"
