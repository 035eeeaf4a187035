#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job on the simulated training board: builds the command-line
# flasher (only what this script runs; scripts/test.sh builds the rest),
# programs the bundled example firmware into the virtual board and shows what
# the board prints after the reset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target korvel-cli

cli="$build/cli/korvel-cli"
# The virtual board keeps its flash in this file between the two runs.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flash="$work/board.flash"
echo "== korvel-cli flash examples/hello/hello.hex --simulator"
"$cli" flash "$root/examples/hello/hello.hex" --simulator --simulator-flash "$flash"
echo "== korvel-cli monitor --simulator --reset   (sends \"Hello, board\", the firmware echoes it)"
echo "Hello, board" | "$cli" monitor --simulator --simulator-flash "$flash" --reset
