#!/usr/bin/env bash
# CPU time of the updater's window while its launching page animates (update type 3, a file that
# arrives slowly), at 96, 120, 144 and 192 DPI, for this build and, in the same run, for a peer
# build (another bin folder, e.g. the build before a change). Each run: a private X server at the
# DPI (its Xft.dpi; 2560 x 1440 above 120 DPI, since a 1920 x 1080 screen limits the window to 120),
# the local update service, a fresh installation; the user and system time of the updater copy and
# of the X server that shows its drawing, over SECONDS while the page shows. Prints the shares of one core for
# each build and DPI, with the window's size.
#   unshare -npf --mount-proc sh -c 'ip link set lo up && bench/window_cpu.sh BIN [PEER_BIN] [SECONDS]'
set -euo pipefail
bins=("$(realpath "${1:-build/bin}")")
[ -n "${2:-}" ] && bins+=("$(realpath "$2")")
seconds=${3:-20}
work=$(mktemp -d /tmp/kx_bench_window.XXXXXX)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
# Everything this script starts is stopped by its id; the launchers end with their namespace.
trap 'stop_all; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

ticks() {  # user + system clock ticks of a process
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
updater_pid() {  # the updater copy of the installation, by its executable
  for exe in /proc/[0-9]*/exe; do
    # The engine removes the copy's file as it starts; the kernel then marks the link.
    case "$(readlink "$exe" 2>/dev/null)" in
      "$1/__update__.exe" | "$1/__update__.exe (deleted)")
        basename "$(dirname "$exe")"
        return 0
        ;;
    esac
  done
  return 1
}

run() {  # run BIN DPI: prints the shares of a core the updater's window and the X server took
  local bin=$1 dpi=$2 size=1920x1080
  [ "$dpi" -gt 120 ] && size=2560x1440
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX")
  exec 3> "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  local server=$!
  pids+=($server)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$dir/display")"
  # GTK takes the screen's DPI from the X resources.
  xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: $dpi"

  "$bin/make_test_ca.sh" "$dir/ca" >/dev/null
  mkdir -p "$dir/root" "$dir/install/Config" "$dir/install/resources" "$dir/install/data" \
    "$dir/release/data"
  echo '[]' > "$dir/faults.json"
  "$bin/update_service" --cert "$dir/ca/server.pem" --key "$dir/ca/server.key" \
    --root "$dir/root" --port-file "$dir/port" --faults "$dir/faults.json" --parent-pid $$ \
    >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
  local base install=$dir/install
  base="https://127.0.0.1:$(cat "$dir/port")/"
  cp "$bin/launcher.exe" "$bin/TavrinAide.exe" "$dir/ca/cacert.pem" "$install/"
  printf '[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=%s\r\nbrand=%s\r\nnetbar=%s\r\ndata=%s\r\n' \
    "$base" "$base" "$base" "$base" > "$install/client.ini"
  printf '[channel]\r\nfrom=TavrinOwe\r\n' > "$install/resources/channelconfig.cfg"
  echo "1141" > "$install/data/readme.txt"
  echo "1142" > "$dir/release/data/readme.txt"
  echo 1000 > "$install/client_lifetime_ms"
  # Not marked installed: the update shows the small launching page.
  "$bin/publish" --root "$dir/root" --release "$dir/release" --version 1142 --channel TavrinOwe \
    --base-url "$base" --is-update 1 --content "bench" >/dev/null
  echo "[{\"path\": \"/releases/1142/files/data/readme.txt\", \"method\": \"GET\", \"stall_at\": 0, \"stall_ms\": $(( (seconds + 10) * 1000 ))}]" \
    > "$dir/faults.json"
  "$install/launcher.exe"
  local pid="" window=""
  for _ in $(seq 100); do pid=$(updater_pid "$install") && break; sleep 0.1; done
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --class TV_HELPER_WND 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 2  # the page is up and animating
  local before server_before after server_after hz geometry
  hz=$(getconf CLK_TCK)
  before=$(ticks "$pid")
  server_before=$(ticks "$server")
  sleep "$seconds"
  after=$(ticks "$pid")
  server_after=$(ticks "$server")
  geometry=$(timeout 10 xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  kill -KILL "$pid" 2>/dev/null || true
  stop_all
  awk -v t=$((after - before)) -v x=$((server_after - server_before)) -v hz="$hz" \
    -v s="$seconds" -v g="$geometry" \
    'BEGIN { printf "%5.1f %% + X %4.1f %% (%s)", 100 * t / hz / s, 100 * x / hz / s, g }'
}

printf '%-6s' "DPI"
for bin in "${bins[@]}"; do printf '  %s' "$bin"; done
echo
for dpi in 96 120 144 192; do
  printf '%-6s' "$dpi"
  for bin in "${bins[@]}"; do printf '  %s' "$(run "$bin" "$dpi")"; done
  echo
done
