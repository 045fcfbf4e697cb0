#!/usr/bin/env bash
# update_vs_curl.sh BUILD_DIR [FILES] [SIZE] [PAIRS] [PER_FOLDER]: an update of FILES files
# (default 5000, PER_FOLDER in each folder, default 100) making SIZE in all (default 1G),
# published on update_service over loopback HTTPS, done PAIRS times (default 3) by the update
# engine (build/bin/engine_probe "update": list, MD5 comparison, the worker's downloads and
# checks, copies into place) and by a plain pipeline doing the same work: one curl invocation
# fetching the list's URLs (it keeps the connection), md5sum -c, cp. The two take turns at going
# first; each starts from the same old installation. Prints each run, the engine's download
# phase (downloads and their MD5 checks) from its log, and the medians.
set -euo pipefail
files=${2:-5000}
size=${3:-1G}
pairs=${4:-3}
per_folder=${5:-100}
. "$(dirname "$0")/service_bench.sh"
bench_start "$1"

bytes=$(numfmt --from=iec "$size")
file_bytes=$(((bytes + files - 1) / files))
for ((first = 0; first < files; first += per_folder)); do
  count=$((files - first < per_folder ? files - first : per_folder))
  folder=$work/release/data/d$((first / per_folder))
  mkdir -p "$folder"
  head -c $((count * file_bytes)) /dev/urandom | split -b "$file_bytes" -d -a ${#files} - "$folder/f"
done
"$bin/publish" --root "$work/root" --release "$work/release" --version 1142 \
  --channel TavrinOwe --base-url "$base" > /dev/null
list_url="${base}releases/1142/list.xml"
list=$work/root/releases/1142/list.xml

# The list's single files: name (with "/"), lower-case MD5 and URL, one line each.
awk -F'[<>]' '/<ZipFiles>/ { exit }
  /<N>/ { gsub(/\\/, "/", $3); name = $3 }
  /<M>/ { md5 = tolower($3) }
  /<URL>/ { print name, md5, $3 }' "$list" > "$work/entries"
awk '{ printf "url = \"%s\"\noutput = \"update/%s\"\n", $3, $1 }' "$work/entries" > "$work/curl.cfg"
awk '{ printf "%s  %s\n", $2, $1 }' "$work/entries" > "$work/sums.md5"

# An installation at the old version: the product's first file is there with old content, so
# the list's single files are fetched rather than its package.
old_installation() {
  local first
  first=$1/$(awk 'NR == 1 { print $1 }' "$work/entries")
  rm -rf "$1"
  mkdir -p "$(dirname "$first")"
  echo old > "$first"
}
check_installed() {
  (cd "$1" && md5sum -c --quiet "$work/sums.md5") || { echo "$2: wrong installation" >&2; exit 1; }
}

# Prints "seconds peak_kib download_seconds" of one engine update.
engine() {
  local install=$work/engine
  old_installation "$install"
  cp "$bin/engine_probe" "$install/launcher.exe"
  cp "$work/ca/cacert.pem" "$install/"
  printf '[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=%s\r\nbrand=%s\r\nnetbar=%s\r\ndata=%s\r\n' \
    "$base" "$base" "$base" "$base" > "$install/client.ini"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$install/launcher.exe" update "$list_url"
  grep -q '"end_code" : 1003' "$install/probe_result.json" ||
    { echo "engine: no completion" >&2; cat "$install/probe_result.json" >&2; exit 1; }
  check_installed "$install" engine
  # Plain log lines: [module][level][date time.ms]...; the download phase runs from the first
  # "download file:" to the last "download file success".
  local download
  download=$(cat "$install"/lg_log/* | awk -F'[][]' '
    function ms(t,   p) { split(t, p, /[ :.]/); return ((p[2] * 60 + p[3]) * 60 + p[4]) * 1000 + p[5] }
    /download file: / && !first { first = ms($6) }
    /download file success/ { last = ms($6) }
    END { printf "%.2f", (last - first) / 1000 }')
  echo "$(cat "$work/time.txt") $download"
}

# Prints "seconds peak_kib curl_seconds md5sum_seconds cp_seconds" of the pipeline.
pipeline() {
  local install=$work/pipeline
  old_installation "$install"
  rm -rf "$work/staging"
  mkdir -p "$work/staging"
  local t0 t1 t2 t3
  t0=$(date +%s%N)
  (cd "$work/staging" && /usr/bin/time -f "%M" -o "$work/time.txt" \
    curl -sS --fail --cacert "$work/ca/cacert.pem" --create-dirs -K "$work/curl.cfg")
  t1=$(date +%s%N)
  (cd "$work/staging/update" && md5sum -c --quiet "$work/sums.md5")
  t2=$(date +%s%N)
  cp -r "$work/staging/update/." "$install/"
  t3=$(date +%s%N)
  check_installed "$install" pipeline
  awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v k="$(cat "$work/time.txt")" 'BEGIN {
    printf "%.2f %d %.2f %.2f %.2f\n", (d - a) / 1e9, k, (b - a) / 1e9, (c - b) / 1e9, (d - c) / 1e9 }'
}

echo "load before: $(uptime)"
results=$work/results.txt
for pair in $(seq "$pairs"); do
  if [ $((pair % 2)) -eq 1 ]; then
    read -r es ek ed < <(engine)
    read -r ps pk pc pm pp < <(pipeline)
  else
    read -r ps pk pc pm pp < <(pipeline)
    read -r es ek ed < <(engine)
  fi
  echo "$es $ek $ed $ps $pk $pc $pm $pp" >> "$results"
done
echo "load after:  $(uptime)"

awk -v n_files="$(wc -l < "$work/entries")" -v b="$bytes" "$MEDIAN_AWK"'
  {
    n++
    printf "pair %d: engine %6.2f s (downloads %6.2f s) %6d KiB | pipeline %6.2f s (curl %6.2f s, md5sum %5.2f s, cp %5.2f s) curl %6d KiB\n",
      n, $1, $3, $2, $4, $6, $7, $8, $5
    whole[n] = $1 / $4; download[n] = $3 / $6
    e[n] = $1; d[n] = $3; p[n] = $4; c[n] = $6
  }
  END {
    printf "%d files, %d bytes, %d pairs\n", n_files, b, n
    printf "median engine %.2f s (downloads %.2f s), pipeline %.2f s (curl %.2f s)\n",
      median(e, n), median(d, n), median(p, n), median(c, n)
    printf "median ratio whole update (engine / pipeline) %.3f, downloads (engine / curl) %.3f\n",
      median(whole, n), median(download, n)
  }' "$results"
