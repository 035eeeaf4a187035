#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the bundled example firmware with SDCC. The .hex is committed, so
# neither the build nor the tests need SDCC.
# Needs: KORVEL_FIXTURE_TOOLS=1 scripts/setup.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sdcc -mmcs51 --code-size 0xF800 -o "$work/" "$root/examples/hello/hello.c"
packihx "$work/hello.ihx" > "$root/examples/hello/hello.hex"
echo "built examples/hello/hello.hex"
