#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the firmwares that exercise the ADuC842's own peripherals in the
# processor model's tests (tests/fixtures/chip/NAME.c -> NAME.hex) and the
# debugger's programs with their debug information (tests/fixtures/debug/
# NAME.c -> NAME.hex, NAME.cdb), and the programs whose faults the diagnosis
# names (tests/fixtures/teacher/NAME.c -> NAME.hex, NAME.cdb, built as
# korvel-cli builds a C source) with SDCC.
#   KORVEL_FIXTURE_TOOLS=1 bash scripts/setup.sh   # sdcc
#   bash scripts/build-chip-fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/tests/fixtures/chip"
command -v sdcc >/dev/null || { echo "sdcc is missing: KORVEL_FIXTURE_TOOLS=1 bash scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for src in "$dir"/*.c; do
  name=$(basename "$src" .c)
  cp "$src" "$dir"/*.h "$work/"
  (cd "$work" && sdcc -mmcs51 --std-c11 "$name.c" >/dev/null)
  # Line ends as in any other committed HEX file.
  tr -d '\r' <"$work/$name.ihx" >"$dir/$name.hex"
  echo "$name.hex"
done

# --nooverlay: SDCC writes no records for the locals of functions whose
# locals it overlays, and the debugger's tests look at such locals.
ddir="$root/tests/fixtures/debug"
for src in "$ddir"/*.c; do
  name=$(basename "$src" .c)
  cp "$src" "$work/"
  (cd "$work" && sdcc -mmcs51 --std-c11 --debug --nooverlay "$name.c" >/dev/null)
  tr -d '\r' <"$work/$name.ihx" >"$ddir/$name.hex"
  tr -d '\r' <"$work/$name.cdb" >"$ddir/$name.cdb"
  echo "$name.hex $name.cdb"
done

# The same program built as SDCC builds by default, with its locals
# overlaid: the debugger says why they are missing.
mkdir "$work/overlaid"
cp "$ddir/variables.c" "$work/overlaid/"
(cd "$work/overlaid" && sdcc -mmcs51 --std-c11 --debug variables.c >/dev/null)
tr -d '\r' <"$work/overlaid/variables.ihx" >"$ddir/overlaid.hex"
tr -d '\r' <"$work/overlaid/variables.cdb" >"$ddir/overlaid.cdb"
echo "overlaid.hex overlaid.cdb"

tdir="$root/tests/fixtures/teacher"
for src in "$tdir"/*.c; do
  name=$(basename "$src" .c)
  cp "$src" "$tdir"/*.h "$work/"
  (cd "$work" && sdcc -mmcs51 --std-c11 --code-size 0xF800 --debug --nooverlay "$name.c" >/dev/null)
  tr -d '\r' <"$work/$name.ihx" >"$tdir/$name.hex"
  tr -d '\r' <"$work/$name.cdb" >"$tdir/$name.cdb"
  echo "$name.hex $name.cdb"
done
