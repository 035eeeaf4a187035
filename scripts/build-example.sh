#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the bundled example firmwares with SDCC: examples/NAME/NAME.c ->
# examples/NAME/NAME.hex and NAME.cdb, the debug information that lets the
# debugger show the C source (--nooverlay keeps every local visible). Both
# are committed, so neither the build nor the tests need SDCC.
# Needs: KORVEL_FIXTURE_TOOLS=1 scripts/setup.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v sdcc >/dev/null || { echo "sdcc is missing: KORVEL_FIXTURE_TOOLS=1 bash scripts/setup.sh" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for dir in "$root"/examples/*/; do
  name=$(basename "$dir")
  [[ -f "$dir/$name.c" ]] || continue
  # Built beside a copy, so the debug information names the file alone.
  cp "$dir/$name.c" "$work/"
  (cd "$work" && sdcc -mmcs51 --code-size 0xF800 --debug --nooverlay "$name.c")
  packihx "$work/$name.ihx" > "$dir/$name.hex" 2>/dev/null
  tr -d '\r' <"$work/$name.cdb" >"$dir/$name.cdb"
  echo "built examples/$name/$name.hex $name.cdb"
done

# The teacher's sample lab: several students' programs in one folder, each
# with its .cdb, so that korvel-cli check can name a stuck program's line.
lab="$root/examples/uart-lab"
for src in "$lab"/*.c; do
  name=$(basename "$src" .c)
  (cd "$work" && cp "$src" . && sdcc -mmcs51 --code-size 0xF800 --debug --nooverlay "$name.c" >/dev/null)
  packihx "$work/$name.ihx" > "$lab/$name.hex" 2>/dev/null
  tr -d '\r' <"$work/$name.cdb" >"$lab/$name.cdb"
  echo "built examples/uart-lab/$name.hex"
done
