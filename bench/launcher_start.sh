#!/usr/bin/env bash
# Launcher start to client start, against its peer in the same run: `curl` fetching the three URLs
# that one launcher start fetches (channel package, update check, update list; same headers, same
# service, one invocation, so curl reuses its connection). A current installation, the local update
# service, and a process table of a desktop's size (idle stand-in processes), since the start-up
# rules scan the process list. Runs alternate (ours, curl, curl, ours, ...); prints the medians of
# wall and CPU time and their ratios.
#   unshare -npf --mount-proc sh -c 'ip link set lo up && bench/launcher_start.sh [BUILD_DIR] [RUNS]'
# DESKTOP_PROCESSES (default 150) sets the number of stand-in processes.
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-21}
desktop=${DESKTOP_PROCESSES:-150}
bin=$build/bin
work=$(mktemp -d /tmp/kx_bench_start.XXXXXX)
pids=()
# The clients end by themselves (client_lifetime_ms); the service and the stand-ins are ours to
# stop, by their ids, so that no other program on the machine is touched.
trap '[ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/make_test_ca.sh" "$work/ca" >/dev/null
mkdir -p "$work/root" "$work/install/Config" "$work/install/data" "$work/release/data"
# The signed headers of the warm-up run stay valid for the whole benchmark, so curl sends them too.
"$bin/update_service" --cert "$work/ca/server.pem" --key "$work/ca/server.key" \
  --root "$work/root" --port-file "$work/port" --parent-pid $$ --log "$work/requests.jsonl" \
  --time-window-ms 86400000 >/dev/null 2>&1 &
pids+=($!)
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

for _ in $(seq "$desktop"); do
  sleep 86400 &
  pids+=($!)
done

"$install/launcher.exe"  # warm-up; its requests are the ones curl repeats
sleep 0.3
python3 - "$work" "$install/launcher.exe" "$runs" "$desktop" <<'PY'
import json, os, statistics, sys, time

work, launcher, runs, desktop = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
base = "https://127.0.0.1:" + open(work + "/port").read().strip()
groups = []
for line in open(work + "/requests.jsonl").readlines()[:3]:
    request = json.loads(line)
    url = base + request["path"] + ("?" + request["query"] if request["query"] else "")
    group = ['url = "%s"' % url, 'output = "/dev/null"', 'cacert = "%s/ca/cacert.pem"' % work,
             "fail", "silent"]
    group += ['header = "%s: %s"' % item for item in request["headers"].items()
              if item[0] not in ("Host", "Accept")]
    groups.append("\n".join(group))
with open(work + "/curl.cfg", "w") as config:
    config.write("\nnext\n".join(groups) + "\n")

def measure(argv):
    """Wall and CPU (user + system) milliseconds of one run; the run must succeed."""
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e6
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %d" % (argv[0], os.waitstatus_to_exitcode(status)))
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3

commands = {"ours": [launcher], "curl": ["curl", "-K", work + "/curl.cfg"]}
times = {"ours": [], "curl": []}
for i in range(runs):
    for name in (("ours", "curl") if i % 2 == 0 else ("curl", "ours")):
        times[name].append(measure(commands[name]))
        time.sleep(0.3)  # the client ends before the next start

starts = sum(1 for _ in open(os.path.dirname(launcher) + "/client_argv.jsonl")) - 1
median = {name: [statistics.median(t[k] for t in runs_) for k in (0, 1)]
          for name, runs_ in times.items()}
print("launcher start to client start, %d runs each, %s stand-in processes, load %s"
      % (runs, desktop, open("/proc/loadavg").read().split()[0]))
print("  ours: median %.1f ms wall, %.1f ms CPU (%d client starts)"
      % (median["ours"][0], median["ours"][1], starts))
print("  curl: median %.1f ms wall, %.1f ms CPU" % tuple(median["curl"]))
print("  ratio (ours / curl): wall %.2f, CPU %.2f"
      % (median["ours"][0] / median["curl"][0], median["ours"][1] / median["curl"][1]))
PY
