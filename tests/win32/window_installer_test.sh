#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer in a fresh Wine prefix: /S puts korvel.exe and korvel-cli.exe
# under Program Files with the guide and the examples beside them, the Start
# menu shortcuts "Korvel" (the window) and "Korvel — виртуальный стенд" (the
# window with --simulator) and the uninstaller, registered for "Programs and
# Features"; the uninstaller's /S takes all of it away again.
# Usage: window_installer_test.sh <korvel-2.0-setup.exe> <scratch folder>
set -eu
setup=$1
export WINEPREFIX="$2/wine-install"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel'
folder="$WINEPREFIX/drive_c/Program Files/Korvel"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
shortcuts="Korvel.lnk|Korvel — виртуальный стенд.lnk"
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

"$wine" "$setup" /S
"$wineserver" -w
for file in korvel.exe korvel-cli.exe uninstall.exe guide/index.html examples/hello/hello.hex examples/hello/hello.cdb examples/adc/adc.c; do
    [ -f "$folder/$file" ] || fail "not installed: $file"
done
# Each shortcut's target and arguments, as the .lnk keeps them (UTF-16: the
# zero bytes taken out), say which window it starts.
shortcut_arguments() {
    tr -d '\000' <"$1" | grep -ao -- '--simulator' || true
}
IFS='|'
for shortcut in $shortcuts; do
    if [ ! -f "$menu/$shortcut" ]; then
        fail "no Start menu shortcut \"$shortcut\""
        continue
    fi
    tr -d '\000' <"$menu/$shortcut" | grep -aq 'Program Files\\Korvel\\korvel.exe' ||
        fail "\"$shortcut\" does not start korvel.exe"
done
unset IFS
[ -z "$(shortcut_arguments "$menu/Korvel.lnk")" ] || fail "\"Korvel\" starts the virtual board"
[ "$(shortcut_arguments "$menu/Korvel — виртуальный стенд.lnk")" = --simulator ] ||
    fail "\"Korvel — виртуальный стенд\" does not start the virtual board"
uninstall=$("$wine" reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' | grep UninstallString || true)
case $uninstall in
    *'"C:\Program Files\Korvel\uninstall.exe"') ;;
    *) fail "uninstaller not registered: $uninstall" ;;
esac
"$wine" reg query "$key" /v DisplayName 2>/dev/null | grep -q 'Korvel 2.0' || fail "no display name"

"$wine" "C:\\Program Files\\Korvel\\uninstall.exe" /S
"$wineserver" -w
[ ! -e "$folder" ] || fail "left behind: $(ls "$folder")"
IFS='|'
for shortcut in $shortcuts; do
    [ ! -e "$menu/$shortcut" ] || fail "shortcut left behind: $shortcut"
done
unset IFS
if "$wine" reg query "$key" >/dev/null 2>&1; then fail "registration left behind"; fi

"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
[ $failed -eq 0 ] && echo "installer: installed and removed"
exit $failed
