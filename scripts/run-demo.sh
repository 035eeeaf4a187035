#!/usr/bin/env bash
# The main job on the simulated training board: builds everything, programs
# the bundled example firmware into the virtual board and shows what the
# board prints after the reset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

cli="$build/cli/korvel-cli"
if [[ ! -x "$cli" ]]; then
  echo "korvel-cli is not built yet; the window is: $build/app/korvel --simulator" >&2
  exit 0
fi
flash=$(mktemp --suffix=.flash)
trap 'rm -f "$flash"' EXIT
"$cli" flash "$root/examples/hello/hello.hex" --simulator --simulator-flash "$flash"
echo "Hello, board" | "$cli" monitor --simulator --simulator-flash "$flash" --reset
