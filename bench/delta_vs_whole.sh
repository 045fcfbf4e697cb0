#!/usr/bin/env bash
# delta_vs_whole.sh BUILD_DIR [PAIRS] [PACK_MB]: updates by side files (patches and chunk maps)
# against today's whole-file updates, on a home line of 20 Mbit/s (update_service --rate-limit
# 20M), through the engine as the updater runs it (build/bin/engine_probe "update"). Today's
# launchers read the same releases without their side files: each release also serves its list
# with the <D> elements taken out, which is what they see.
#
# Three kinds of pair, each published as releases of its own with tools/publish:
#   exe      launcher.exe built from HEAD~30, HEAD~9 and this build (bench/launcher_at.sh builds
#            and caches the old ones; all stripped as shipped); updated from HEAD~9 (the previous
#            release) and from HEAD~30
#   pack     an asset pack of PACK_MB MB (default 336, bench/make_pack.py: records replaced,
#            inserted and removed); updated from the previous version, from the one before it
#            (older) and from a damaged copy of the previous one
#   package  a product of 20 files of which one changed, updated on an installed product
# Bytes on the wire are everything the loopback interface carried during the update (TLS,
# headers and both directions), in a network namespace of the run's own; time is the whole
# update's (list, comparison, plan, transfers, checks, installation); memory the engine's peak.
# Whole and delta take turns at going first; PAIRS runs each (default 3). The whole-file update
# of the pack is the same transfer whatever the installed copy, so it is measured once a pair.
# The last line: bytes exe=R pack=R older=R time20mbit=R (medians of ours over whole files).
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KX_DELTA_BENCH_NETNS:-}" ]; then
  exec unshare -n env KX_DELTA_BENCH_NETNS=1 "$0" "$@"
fi
ip link set lo up
pairs=${2:-3}
pack_mb=${3:-336}
. "$here/service_bench.sh"
bench_start "$1" --rate-limit 20M

echo "preparing: launchers of HEAD~30 and HEAD~9, the packs, the releases" >&2
exe30=$("$here/launcher_at.sh" HEAD~30)
exe9=$("$here/launcher_at.sh" HEAD~9)
strip -o "$work/launcher_now.exe" "$bin/launcher.exe"
python3 "$here/make_pack.py" "$work/packs" "$pack_mb"
mkdir -p "$work/pkg1"
for i in $(seq 20); do
  head -c $((50000 * i)) /dev/urandom > "$work/pkg1/member$i.dat"
done
cp -r "$work/pkg1" "$work/pkg2"
head -c 30000 /dev/urandom | dd of="$work/pkg2/member15.dat" bs=1 seek=400000 conv=notrunc \
  status=none

# publish VERSION FILE_OR_FOLDER NAME: a release of that one file under NAME (or of the folder).
publish() {
  local release=$work/release$1 name=${3:-}
  rm -rf "$release"
  if [ -d "$2" ]; then
    cp -r "$2" "$release"
  else
    mkdir -p "$(dirname "$release/$name")"
    cp "$2" "$release/$name"
  fi
  "$bin/publish" --root "$work/root" --release "$release" --version "$1" --channel TavrinOwe \
    --base-url "$base" > /dev/null
  sed 's#<D [^>]*>[^<]*</D>##' "$work/root/releases/$1/list.xml" \
    > "$work/root/releases/$1/list_whole.xml"
}
publish 101 "$exe30" bin/launcher.exe
publish 102 "$exe9" bin/launcher.exe
publish 103 "$work/launcher_now.exe" bin/launcher.exe
publish 201 "$work/packs/pack1.bin" data/pack.bin
publish 202 "$work/packs/pack2.bin" data/pack.bin
publish 203 "$work/packs/pack3.bin" data/pack.bin
publish 301 "$work/pkg1"
publish 302 "$work/pkg2"

# Bytes the loopback interface of this network namespace has sent (/proc/net is the reader's).
lo_bytes() {
  sed -n 's/^ *lo: *//p' /proc/net/dev | awk '{ print $9 }'
}

# run VERSION LIST INSTALLED NAME: updates an installation holding INSTALLED as NAME (or the
# folder INSTALLED) to VERSION by its list LIST (list.xml or list_whole.xml); prints
# "bytes seconds peak_kib".
run() {
  local install=$work/install
  rm -rf "$install"
  if [ -d "$3" ]; then
    cp -r "$3" "$install"
  else
    mkdir -p "$(dirname "$install/$4")"
    cp "$3" "$install/$4"
  fi
  cp "$bin/engine_probe" "$install/launcher.exe"
  cp "$work/ca/cacert.pem" "$install/"
  printf '[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=%s\r\nbrand=%s\r\nnetbar=%s\r\ndata=%s\r\n' \
    "$base" "$base" "$base" "$base" > "$install/client.ini"
  local before after
  before=$(lo_bytes)
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$install/launcher.exe" update \
    "${base}releases/$1/$2"
  after=$(lo_bytes)
  grep -q '"end_code" : 1003' "$install/probe_result.json" ||
    { echo "$1 $2: no completion" >&2; cat "$install/probe_result.json" >&2; exit 1; }
  (cd "$work/release$1" && find . -type f) | while read -r file; do
    cmp -s "$work/release$1/$file" "$install/$file" || { echo "$1 $2: wrong $file" >&2; exit 1; }
  done
  echo "$((after - before)) $(cat "$work/time.txt")"
}

# pair ORDER NAME VERSION INSTALLED FILE: one whole-file and one delta update of the same
# installation, ORDER (whole or delta) first; appends "NAME whole_bytes whole_s whole_kib
# delta_bytes delta_s delta_kib PAIR".
pair() {
  local first=$1 name=$2
  shift 2
  local w d
  if [ "$first" = whole ]; then
    w=$(run "$1" list_whole.xml "$2" "${3:-}")
    d=$(run "$1" list.xml "$2" "${3:-}")
  else
    d=$(run "$1" list.xml "$2" "${3:-}")
    w=$(run "$1" list_whole.xml "$2" "${3:-}")
  fi
  echo "$name $w $d $pair" >> "$results"
}
# delta NAME VERSION INSTALLED FILE WHOLE_OF: a delta update whose whole-file counterpart is
# the transfer measured for WHOLE_OF in the same pair.
delta() {
  local d w
  d=$(run "$2" list.xml "$3" "$4")
  w=$(awk -v n="$5" -v p="$pair" '$1 == n && $8 == p { print $2, $3, $4 }' "$results")
  echo "$1 $w $d $pair" >> "$results"
}

echo "load before: $(uptime)"
results=$work/results.txt
: > "$results"
for pair in $(seq "$pairs"); do
  order=whole
  [ $((pair % 2)) -eq 0 ] && order=delta
  pair "$order" exe 103 "$exe9" bin/launcher.exe
  pair "$order" pack 203 "$work/packs/pack2.bin" data/pack.bin
  pair "$order" package 302 "$work/pkg1"
  delta exe_older 103 "$exe30" bin/launcher.exe exe
  delta older 203 "$work/packs/pack1.bin" data/pack.bin pack
  delta damaged 203 "$work/packs/damaged2.bin" data/pack.bin pack
  echo "pair $pair done: $(uptime)" >&2
done
echo "load after:  $(uptime)"

awk "$MEDIAN_AWK"'
  {
    printf "pair %d %-9s whole %11d B %7.2f s %7d KiB | delta %10d B %6.2f s %7d KiB | bytes %.4f time %.4f\n",
      $8, $1, $2, $3, $4, $5, $6, $7, $5 / $2, $6 / $3
    n[$1]++; bytes[$1, n[$1]] = $5 / $2; time[$1, n[$1]] = $6 / $3
    whole_kib[$1, n[$1]] = $4; delta_kib[$1, n[$1]] = $7
  }
  function med(table, name,   i, values) {
    for (i = 1; i <= n[name]; i++) values[i] = table[name, i]
    return median(values, n[name])
  }
  END {
    split("exe exe_older pack older damaged package", names, " ")
    for (k = 1; k <= 6; k++) {
      name = names[k]
      printf "median %-9s bytes %.4f time %.4f peak memory whole %d KiB delta %d KiB\n", name,
        med(bytes, name), med(time, name), med(whole_kib, name), med(delta_kib, name)
    }
    printf "bytes exe=%.4f pack=%.4f older=%.4f time20mbit=%.4f\n",
      med(bytes, "exe"), med(bytes, "pack"), med(bytes, "older"), med(time, "pack")
  }' "$results"
