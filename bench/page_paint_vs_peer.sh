#!/usr/bin/env bash
# Paint time and heap of the window's pages (page_paint_bench) for this build and, in the same run,
# for a peer build of the same benchmark source (another bin folder, e.g. the tree before a change),
# ROUNDS rounds taking turns, the first to run alternating. Prints for each benchmark the medians of
# the CPU and real time of a paint and of the heap once the page is painted, and ours / peer; the
# load average before and after. FILTER picks benchmarks (a --benchmark_filter pattern).
#   bench/page_paint_vs_peer.sh BIN PEER_BIN [ROUNDS]
set -euo pipefail
ours=$(realpath "$1")/page_paint_bench
peer=$(realpath "$2")/page_paint_bench
rounds=${3:-7}
work=$(mktemp -d /tmp/kx_bench_paint.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < rounds; ++i)); do
  order=(ours peer)
  ((i % 2)) && order=(peer ours)
  for who in "${order[@]}"; do
    bin=$ours
    [ "$who" = peer ] && bin=$peer
    "$bin" --benchmark_filter="${FILTER:-.}" --benchmark_min_time=0.2 --benchmark_out_format=json \
      --benchmark_out="$work/$who.$i.json" >/dev/null 2>&1
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" <<'PY'
import glob, json, math, statistics, sys

def medians(who):
    runs = {}
    for path in glob.glob(f"{sys.argv[1]}/{who}.*.json"):
        for b in json.load(open(path))["benchmarks"]:
            runs.setdefault(b["name"], []).append(b)
    return {name: {key: statistics.median(b[key] for b in bs)
                   for key in ("cpu_time", "real_time", "heap")}
            for name, bs in runs.items()}

ours, peer = medians("ours"), medians("peer")
print(f"{'benchmark':34} {'cpu us ours/peer':>22} {'ratio':>6} {'real ratio':>10} "
      f"{'heap MiB ours/peer':>20} {'ratio':>7}")
ratios = []
for name, o in ours.items():
    p = peer[name]
    r = o["cpu_time"] / p["cpu_time"]
    ratios.append(r)
    print(f"{name:34} {o['cpu_time']:10.1f} /{p['cpu_time']:10.1f} {r:6.3f} "
          f"{o['real_time'] / p['real_time']:10.3f} "
          f"{o['heap'] / 2**20:9.3f} /{p['heap'] / 2**20:9.3f} {o['heap'] / p['heap']:7.4f}")
print(f"geometric mean of the CPU ratios: {math.exp(sum(map(math.log, ratios)) / len(ratios)):.3f}")
PY
