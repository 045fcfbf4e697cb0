# Sourced by the benchmark scripts. measure COMMAND...: runs it once under /usr/bin/time and
# prints "seconds peak_kib"; $work must name a scratch folder.
measure() {
  local report=$work/time.txt
  /usr/bin/time -v -o "$report" "$@" > /dev/null
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report" |
    awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
  echo "$wall $peak"
}
