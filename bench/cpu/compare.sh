#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core benchmark of two builds set side by side: each case runs RUNS
# times (5 unless given) from each build, interleaved (before, after, before,
# after, ...), so that whatever else loads the machine meanwhile weighs on
# both alike. Prints the median instructions per second of each build and
# after / before, per case, and the load average at the start and the end.
#   bench/cpu/compare.sh BEFORE-BUILD AFTER-BUILD [RUNS]
# Both builds Release, e.g. main checked out into one build dir and the
# branch into another:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target cpu_bench
set -euo pipefail
before=$1/bench/cpu/cpu_bench after=$2/bench/cpu/cpu_bench runs=${3:-5}
for b in "$before" "$after"; do
  [[ -x $b ]] || {
    echo "compare.sh: $b is missing (build the target cpu_bench)" >&2
    exit 2
  }
done

# Instructions per second of one case in one run. The CSV reporter wants
# the same counters in every case, so each case runs on its own.
rate() {
  "$1" --benchmark_filter="^$2/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="\"$2/" 'index($0, name) == 1 { print $7 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cases=$("$before" --benchmark_list_tests | sed 's,/.*,,')
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %16s %16s %8s\n' case "before instr/s" "after instr/s" after/before
for c in $cases; do
  b=() a=()
  for _ in $(seq "$runs"); do
    b+=("$(rate "$before" "$c")")
    a+=("$(rate "$after" "$c")")
  done
  mb=$(printf '%s\n' "${b[@]}" | median) ma=$(printf '%s\n' "${a[@]}" | median)
  awk -v c="$c" -v b="$mb" -v a="$ma" 'BEGIN { printf "%-22s %16.4g %16.4g %8.3f\n", c, b, a, a / b }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
