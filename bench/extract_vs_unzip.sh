#!/usr/bin/env bash
# extract_vs_unzip.sh BUILD_DIR [SIZE]: a product package with one entry of SIZE (default 1G) of
# text, extracted by the engine (bench/extract_bench.cpp) and by `unzip -o -q` into folders of
# their own; prints wall time and peak memory of each, and the ratios. The engine's memory must
# not grow with the entry: it streams.
set -euo pipefail
build=$(cd "$1" && pwd)
size=${2:-1G}
work=$(mktemp -d /tmp/kx_bench_extract.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src"
head -c "$size" /dev/urandom | base64 -w 0 | head -c "$size" > "$work/src/big.txt" || true
(cd "$work/src" && zip -q -6 "$work/product.zip" big.txt)
rm -rf "$work/src"

. "$(dirname "$0")/peak_time.sh"

read -r ours_s ours_kib < <(measure "$build/bin/extract_bench" "$work/product.zip" "$work/ours")
rm -rf "$work/ours"
read -r unzip_s unzip_kib < <(measure unzip -o -q "$work/product.zip" -d "$work/unzip")

awk -v os="$ours_s" -v ok="$ours_kib" -v us="$unzip_s" -v uk="$unzip_kib" 'BEGIN {
  printf "extract_bench  %7.2f s  peak RSS %7d KiB\n", os, ok
  printf "unzip -o -q    %7.2f s  peak RSS %7d KiB\n", us, uk
  printf "time ratio (extract_bench / unzip) %.2f, peak memory ratio %.2f\n", os / us, ok / uk
}'
