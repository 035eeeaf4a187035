#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# korvel-cli.exe through a COM port under Wine: the loader stand-in serves a
# pseudo-terminal, and $WINEPREFIX/dosdevices/comN links to it. A pty has no
# modem lines: the DTR and RTS calls fail and the run goes on without them.
#   com_port_test.sh WINE-RUN KORVEL-CLI.EXE STAND-IN HEX-FILE WINEPREFIX FTD2XX.DLL
# Checks: a flash gives the exact image; a port that another program holds
# gives the busy line; a port that is gone gives the missing-device line;
# doctor without FTDI's library, and with (the stand-in library) beside the program.
set -uo pipefail
wine_run=$1 cli=$2 stand_in=$3 hex=$4 library=$6
export WINEPREFIX=$5 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in holds its pty exclusively when asked (as a serial program
# does); the superuser's Wine server would open it anyway, so the server of
# this test runs without that privilege.
server=$(dirname "$(readlink -f "$(command -v wine)")")/wineserver
[[ -x $server ]] || server=/usr/lib/wine/wineserver
"$server" -k 2>/dev/null
"$server" -w 2>/dev/null
cleanup() {
  exec {to_stand_in}>&- 2>/dev/null
  "$server" -k 2>/dev/null
  "$server" -w 2>/dev/null
  # A lasting server again for the tests after this one.
  "$server" -p </dev/null >/dev/null 2>&1
  "$wine_run" cmd.exe /c exit </dev/null >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
run_cli() { setpriv --bounding-set=-sys_admin "$wine_run" "$cli" "$@"; }

# Starts the stand-in on comN (with its further arguments); its input stays
# open on fd $to_stand_in until stop_stand_in, which reads its counts.
start_stand_in() {
  local link=$WINEPREFIX/dosdevices/$1
  shift
  coproc STAND_IN { "$stand_in" "$link" "$work/image.bin" "$@"; }
  exec {to_stand_in}>&"${STAND_IN[1]}"
  read -r ready slave <&"${STAND_IN[0]}"
  [[ $ready == ready ]] || { fail "the stand-in did not start"; exit 1; }
}
stop_stand_in() {
  echo stop >&"$to_stand_in"
  read -r counts <&"${STAND_IN[0]}"
  exec {to_stand_in}>&-
  wait "$STAND_IN_PID" 2>/dev/null
}

# 1. A flash through COM41 programs exactly the file's bytes.
start_stand_in com41
run_cli flash "$hex" --port COM41 >"$work/out" 2>"$work/err"
status=$?
stop_stand_in
[[ $status == 0 ]] || fail "flash exit status $status: $(tail -3 "$work/err")"
srec_cat -disable-sequence-warnings "$hex" -intel -fill 0xFF 0 0xF800 -o "$work/expected.bin" -binary
cmp -s "$work/expected.bin" "$work/image.bin" || fail "the image differs from the file ($counts)"

# 2. A port that another program holds: the busy line.
start_stand_in com42 exclusive
run_cli flash "$hex" --port COM42 >"$work/out" 2>"$work/err"
status=$?
stop_stand_in
[[ $status == 1 ]] || fail "busy port: exit status $status"
grep -q "Причина: порт COM42 занят другой программой" "$work/err" || fail "busy port: $(cat "$work/err")"

# 3. A COM port whose device is gone: the missing-device line.
ln -sfn "$work/no-such-tty" "$WINEPREFIX/dosdevices/com43"
run_cli flash "$hex" --port COM43 >"$work/out" 2>"$work/err"
status=$?
rm -f "$WINEPREFIX/dosdevices/com43"
[[ $status == 1 ]] || fail "missing port: exit status $status"
grep -q "Причина: устройство COM43 не найдено" "$work/err" || fail "missing port: $(cat "$work/err")"

# 4. doctor: without FTDI's library it says so; with it, the version and the bridge.
run_cli doctor >"$work/out" 2>&1
status=$?
[[ $status == 1 ]] || fail "doctor without the library: exit status $status"
grep -q "Драйвер FTDI не установлен: библиотека FTD2XX.DLL не найдена" "$work/out" || fail "doctor: $(cat "$work/out")"
# The way round names a COM port that is there, or none.
suggested=$(grep -o -- '--port COM[0-9]*)' "$work/out" | head -n 1 | sed 's/--port //; s/)//')
if [[ -n $suggested ]]; then
  grep -q "COM-порт $suggested\b" "$work/out" || fail "doctor suggests $suggested, a port it does not list: $(cat "$work/out")"
fi
mkdir "$work/with_library"
cp "$cli" "$library" "$work/with_library/"
setpriv --bounding-set=-sys_admin "$wine_run" "$work/with_library/$(basename "$cli")" doctor >"$work/out" 2>&1
status=$?
[[ $status == 0 ]] || fail "doctor with the library: exit status $status: $(cat "$work/out")"
grep -q "версия 3.02.14" "$work/out" || fail "doctor: no library version: $(cat "$work/out")"
grep -q "серийный номер KVSIM842" "$work/out" || fail "doctor: no bridge: $(cat "$work/out")"
setpriv --bounding-set=-sys_admin "$wine_run" "$work/with_library/$(basename "$cli")" doctor --json >"$work/out" 2>&1
status=$?
[[ $status == 0 ]] || fail "doctor --json: exit status $status: $(cat "$work/out")"
grep -q '"event":"check".*"message":"Библиотека найдена' "$work/out" || fail "doctor --json: $(cat "$work/out")"
grep -q '"section":"Компилятор SDCC"' "$work/out" || fail "doctor --json: no compiler check: $(cat "$work/out")"

exit $((failures > 0))
