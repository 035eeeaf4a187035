#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds korvel.exe (the window), korvel-cli.exe, their installer and
# zip, and the Windows tests with MinGW-w64 into
# build-windows/, then runs the tests under Wine (in a prefix of the build
# folder's own). KORVEL_WINDOWS_BUILD names another build folder.
#   scripts/build-windows.sh              build and test
#   KORVEL_WINDOWS_TESTS=0 scripts/build-windows.sh   build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVEL_WINDOWS_BUILD:-$root/build-windows}"

bash "$root/scripts/install-packages.sh" \
  cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-i686 googletest wine wine64 \
  srecord xvfb xauth nsis imagemagick librsvg2-bin zip xdotool

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

# --- The window's packages: the build above makes korvel.exe's installer and
# the portable zip (packaging/windows); say where they are.
# The version is the project's, as CMake read it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for package in "$build/korvel-$version-setup.exe" "$build/korvel-$version-win64.zip"; do
  [[ -f "$package" ]] || { echo "build-windows: missing $package" >&2; exit 1; }
  echo "build-windows: $package"
done

if [[ "${KORVEL_WINDOWS_TESTS:-1}" == 0 ]]; then exit 0; fi

# A 64-bit prefix, made once; Mono and Gecko are not wanted.
export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
fi
/usr/lib/wine/wineserver -w
# One server for the whole run instead of one per test, with Wine's own
# services started now: started by a test, they would keep its output open.
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
