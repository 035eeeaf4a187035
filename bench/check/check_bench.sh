#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The teacher's bench at the size of a group: forty SDCC programs of one UART
# lab (the right one and the usual faults of tests/fixtures/teacher, each
# several times under its own name) checked with korvel-cli check at
# --seconds 5, RUNS times (3 unless given). Prints each run's wall time and
# the load average; the goal is under 10 s on a 2-core machine.
#   bench/check/check_bench.sh BUILD-DIR [JOBS] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=$1/cli/korvel-cli jobs=${2:-$(nproc)} runs=${3:-3}
[[ -x $cli ]] || {
  echo "check_bench.sh: $cli is missing (build the target korvel-cli)" >&2
  exit 2
}
group=$(mktemp -d)
trap 'rm -rf "$group"' EXIT
fixtures="$root/tests/fixtures/teacher"
programs=("$fixtures"/*.hex)
for i in $(seq -w 1 40); do
  hex=${programs[$((10#$i % ${#programs[@]}))]}
  name=student$i
  cp "$hex" "$group/$name.hex"
  cp "${hex%.hex}.cdb" "$group/$name.cdb"
done
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$cli" check "$group" --expect "$fixtures/expected.txt" --seconds 5 --jobs "$jobs" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  printf 'run %d: 40 programs x 5 s of board time, %d at once: %.2f s\n' "$run" "$jobs" "$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
