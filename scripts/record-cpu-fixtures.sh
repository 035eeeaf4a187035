#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the processor model's peer programs with SDCC and records what
# SDCC's own 8051 simulator, s51, makes of them: the bytes sent over the UART
# and the internal RAM once the program has reached its halt loop.
#   KORVEL_FIXTURE_TOOLS=1 bash scripts/setup.sh   # sdcc and sdcc-ucsim
#   bash scripts/record-cpu-fixtures.sh
# Writes, per program NAME.c in tests/fixtures/cpu: NAME.hex, NAME.halt (the
# halt loop's address), NAME.uart (raw bytes) and NAME.iram (hex dump). A
# program with NAME.in gets that file on its receive line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/tests/fixtures/cpu"
for tool in sdcc s51; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: KORVEL_FIXTURE_TOOLS=1 bash scripts/setup.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for src in "$dir"/*.c; do
  name=$(basename "$src" .c)
  echo "== $name"
  cp "$src" "$dir"/*.h "$work/"
  (cd "$work" && sdcc -mmcs51 --std-c11 "$name.c" >/dev/null)
  # Line ends as in any other committed HEX file.
  tr -d '\r' <"$work/$name.ihx" >"$dir/$name.hex"
  halt=$(awk '$3 == "_halt_loop" { print $2 }' "$work/$name.map")
  [[ -n "$halt" ]] || { echo "$name: no _halt_loop in the map" >&2; exit 1; }
  printf '0x%04X\n' "$((16#$halt))" >"$dir/$name.halt"

  serial=(-S "out=$work/$name.uart")
  if [[ -f "$dir/$name.in" ]]; then serial=(-S "in=$dir/$name.in,out=$work/$name.uart"); fi
  timeout 120 s51 -t C52 -X 11.0592M "${serial[@]}" \
    -e "run 0 0x$halt" -e "dump /h iram 0 0xff 16" -e "quit" "$dir/$name.hex" \
    </dev/null >"$work/$name.log" 2>&1
  stop=$(sed -n 's/^Stop at 0x\([0-9a-fA-F]*\).*/\1/p' "$work/$name.log")
  [[ -n "$stop" && $((16#$stop)) -eq $((16#$halt)) ]] ||
    { echo "$name: s51 did not stop at the halt loop" >&2; cat "$work/$name.log" >&2; exit 1; }
  grep -E '^0x[0-9a-f]{2} ' "$work/$name.log" | cut -c1-52 >"$dir/$name.iram"
  [[ $(wc -l <"$dir/$name.iram") -eq 16 ]] || { echo "$name: no RAM dump" >&2; exit 1; }
  cp "$work/$name.uart" "$dir/$name.uart"
  echo "   $(wc -c <"$dir/$name.uart") UART bytes, halt at $(cat "$dir/$name.halt")"
done
