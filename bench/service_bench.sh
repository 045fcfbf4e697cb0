# Sourced by the benchmarks that run against update_service: a work folder removed at the end,
# a test CA, the service on a free loopback port, and the awk median function for the reports.
#   bench_start BUILD_DIR [OPTION...]   sets bin, work and base ("https://127.0.0.1:PORT/"); the
#                           releases folder is $work/root, the CA bundle $work/ca/cacert.pem; the
#                           options go to update_service (e.g. --rate-limit 20M)

bench_start() {
  bin=$(cd "$1" && pwd)/bin
  work=$(mktemp -d)
  service_pid=
  trap bench_cleanup EXIT
  sh "$bin/make_test_ca.sh" "$work/ca" > /dev/null
  mkdir -p "$work/root"
  "$bin/update_service" --port 0 --port-file "$work/port" --cert "$work/ca/server.pem" \
    --key "$work/ca/server.key" --root "$work/root" "${@:2}" > /dev/null &
  service_pid=$!
  for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
  base="https://127.0.0.1:$(cat "$work/port")/"
}

bench_cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  rm -rf "$work"
}

# median(values, n): the median of values[1..n] (sorts them in place).
MEDIAN_AWK='
  function median(values, n,   i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
        t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
      }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }'
