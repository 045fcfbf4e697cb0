#!/usr/bin/env bash
# download_vs_curl.sh BUILD_DIR [SIZE] [PAIRS]: a file of SIZE (default 1G) over loopback HTTPS
# from update_service, fetched PAIRS times (default 5) by CurlDownloader (bench/download_bench.cpp)
# and by the curl command line on the same URL, the two taking turns at going first. Prints each
# run's wall time, throughput, CPU time and peak memory, and the medians of the per-pair ratios.
# On a shared machine the CPU times vary less than the wall times.
set -euo pipefail
size=${2:-1G}
pairs=${3:-5}
. "$(dirname "$0")/service_bench.sh"
bench_start "$1"

mkdir -p "$work/app"
head -c "$size" /dev/urandom > "$work/root/big.bin"
# The downloader trusts the bundle beside its program, as the launcher does.
cp "$bin/download_bench" "$work/ca/cacert.pem" "$work/app/"
url="${base}big.bin"
bytes=$(stat -c %s "$work/root/big.bin")

. "$(dirname "$0")/peak_time.sh"

# Prints "seconds peak_kib cpu_seconds" of one run and checks what arrived.
measure_checked() {
  local out=$1
  shift
  local run
  run=$(measure "$@")
  cmp -s "$work/root/big.bin" "$out" || { echo "$1: wrong content" >&2; exit 1; }
  # The next run must not pay for writing this one's file out: without the sync each side's
  # figures depended on what the run before it had left in the page cache.
  rm -f "$out"
  sync
  echo "$run $(awk -F': ' '/(User|System) time \(seconds\)/ {sum += $2} END {print sum}' \
    "$work/time.txt")"
}
ours() { measure_checked "$work/ours.bin" "$work/app/download_bench" "$url" "$work/ours.bin"; }
theirs() {
  measure_checked "$work/curl.bin" curl -sS --fail --cacert "$work/ca/cacert.pem" \
    -o "$work/curl.bin" "$url"
}

# One untimed run of each first: the served file, both programs and their libraries are then in
# the page cache and written out, so that the first timed run pays for none of them.
sync
ours > /dev/null
theirs > /dev/null
echo "load before: $(uptime)"
results=$work/results.txt
for pair in $(seq "$pairs"); do
  if [ $((pair % 2)) -eq 1 ]; then
    read -r os ok oc < <(ours)
    read -r cs ck cc < <(theirs)
  else
    read -r cs ck cc < <(theirs)
    read -r os ok oc < <(ours)
  fi
  echo "$os $ok $cs $ck $oc $cc" >> "$results"
done
echo "load after:  $(uptime)"

awk -v b="$bytes" "$MEDIAN_AWK"'
  {
    n++
    printf "pair %d: CurlDownloader %6.2f s %7.1f MiB/s cpu %5.2f s %6d KiB | curl %6.2f s %7.1f MiB/s cpu %5.2f s %6d KiB\n",
      n, $1, b / $1 / 1048576, $5, $2, $3, b / $3 / 1048576, $6, $4
    speed[n] = $3 / $1; memory[n] = $2 / $4; cpu[n] = $5 / $6
    ours_speed[n] = b / $1 / 1048576; curl_speed[n] = b / $3 / 1048576
    ours_kib[n] = $2; curl_kib[n] = $4
  }
  END {
    printf "bytes %d, %d pairs\n", b, n
    printf "median CurlDownloader %.1f MiB/s, peak %d KiB; curl %.1f MiB/s, peak %d KiB\n",
      median(ours_speed, n), median(ours_kib, n), median(curl_speed, n), median(curl_kib, n)
    printf "median throughput ratio (CurlDownloader / curl) %.3f, median peak memory ratio %.3f, median CPU time ratio %.3f\n",
      median(speed, n), median(memory, n), median(cpu, n)
  }' "$results"
