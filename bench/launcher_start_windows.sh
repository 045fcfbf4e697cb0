#!/usr/bin/env bash
# What the window linked into the Windows launcher costs a plain start (a current installation,
# the client started, nothing to show): launcher.exe against launcher_windowless.exe, the same
# program without the window, under Wine, in one prefix, against the local update service. Runs
# alternate (with, without, without, with, ...); prints the medians of the wall time from the
# start of the Wine process to its end, Wine's own start included in both.
#   bench/launcher_start_windows.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR] [RUNS]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
build_win=$(realpath "${2:-build-win}")
runs=${3:-15}
bin=$build/bin
win=$build_win/bin
prefix_tool=$here/../tests/wine/wine_prefix
work=$(mktemp -d /tmp/kx_bench_start_win.XXXXXX)
pids=()
trap '[ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
      "$prefix_tool" stop "$work/prefix" || true; rm -rf "$work"' EXIT

"$bin/make_test_ca.sh" "$work/ca" >/dev/null
mkdir -p "$work/root" "$work/install/Config" "$work/install/data" "$work/install/resources" \
  "$work/release/data"
"$bin/update_service" --cert "$work/ca/server.pem" --key "$work/ca/server.key" \
  --root "$work/root" --port-file "$work/port" --parent-pid $$ --log "$work/requests.jsonl" \
  --time-window-ms 86400000 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
# Schannel matches host names only.
base="https://localhost:$(cat "$work/port")/"

install=$work/install
cp "$win/launcher.exe" "$win/launcher_windowless.exe" "$win/TavrinAide.exe" \
  "$work/ca/cacert.pem" "$install/"
printf '[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=%s\r\nbrand=%s\r\nnetbar=%s\r\ndata=%s\r\n' \
  "$base" "$base" "$base" "$base" > "$install/client.ini"
printf '[channel]\r\nfrom=TavrinOwe\r\n' > "$install/resources/channelconfig.cfg"
echo "data" > "$install/data/data.txt"
cp "$install/data/data.txt" "$work/release/data/"
"$bin/publish" --root "$work/root" --release "$work/release" --version 1141 --channel TavrinOwe \
  --base-url "$base" --is-update 0 >/dev/null
echo 100 > "$install/client_lifetime_ms"

"$prefix_tool" fresh "$work/prefix"
run() { "$prefix_tool" run "$work/prefix" "Z:${install//\//\\}\\$1"; }
run launcher.exe  # warm-up: Wine's own files in the page cache
run launcher_windowless.exe
sleep 0.3
python3 - "$prefix_tool" "$work/prefix" "$install" "$runs" <<'PY'
import os, statistics, subprocess, sys, time

tool, prefix, install, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
windows = "Z:" + install.replace("/", "\\") + "\\"
def measure(program):
    start = time.perf_counter_ns()
    code = subprocess.call([tool, "run", prefix, windows + program])
    if code != 0:
        sys.exit("%s failed: %d" % (program, code))
    return (time.perf_counter_ns() - start) / 1e6

times = {"launcher.exe": [], "launcher_windowless.exe": []}
for i in range(runs):
    for name in (list(times) if i % 2 == 0 else list(reversed(times))):
        times[name].append(measure(name))
        time.sleep(0.3)  # the client ends before the next start
starts = sum(1 for _ in open(install + "/client_argv.jsonl"))
median = {name: statistics.median(t) for name, t in times.items()}
size = {name: os.path.getsize(install + "/" + name) for name in times}
print("plain start under Wine (start to end of the launcher's Wine process), %d runs each, "
      "load %s, %d client starts" % (runs, open("/proc/loadavg").read().split()[0], starts))
for name in times:
    print("  %-24s median %.1f ms wall (min %.1f, max %.1f), %d bytes"
          % (name, median[name], min(times[name]), max(times[name]), size[name]))
print("  with the window / without: %.3f"
      % (median["launcher.exe"] / median["launcher_windowless.exe"]))
PY
