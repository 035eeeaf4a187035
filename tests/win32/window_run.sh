#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program of the Win32 window under Wine on a virtual X display of
# its own. Wine's desktop belongs to the display it started on, so the
# prefix's programs are ended before and after (these tests run alone), and
# a lasting server without a display is left for the rest.
# Usage: window_run.sh <build folder> <program.exe | script.sh> [arguments]
set -u
export WINEPREFIX="$1/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -k 2>/dev/null
"$wineserver" -w
case "$1" in
  *.sh) runner=sh ;;
  *) runner=$wine ;;
esac
xvfb-run -a -s "-screen 0 1280x1024x24" "$runner" "$@"
status=$?
"$wineserver" -k 2>/dev/null
"$wineserver" -w
# The other tests run on a lasting server, as scripts/build-windows.sh left it:
# one that each of them would start and stop in turn can be lost by a program
# as it starts.
"$wineserver" -p </dev/null >/dev/null 2>&1
DISPLAY= "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
exit $status
