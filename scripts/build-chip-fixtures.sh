#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the firmwares that exercise the ADuC842's own peripherals in the
# processor model's tests (tests/fixtures/chip/NAME.c -> NAME.hex) with SDCC.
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
