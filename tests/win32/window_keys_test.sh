#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Types into the real korvel.exe window as a hand does: keys through the X
# server that Wine draws on (xdotool), and after each the window's state read
# from inside Wine by window_probe.exe (the focus as GetGUIThreadInfo gives it,
# the log's text and selection, whether a dialog is open). Run by
# window_run.sh on a virtual display of its own.
# Usage: window_keys_test.sh <korvel.exe> <window_probe.exe> <steps.hex>
set -u
korvel=$1 probe=$2 program=$3
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine" "$korvel" --simulator >/dev/null 2>&1 &
korvel_pid=$!
failures=0

# step KEYS CHECK [ARGUMENT]: types KEYS (none for "-"), then waits for CHECK.
step() {
  keys=$1
  shift
  if [ "$keys" != - ]; then xdotool key --delay 30 $keys || failures=$((failures + 1)); fi
  # A window that has closed answers nothing: said at once.
  if ! kill -0 "$korvel_pid" 2>/dev/null || ! "$wine" "$probe" "$@"; then
    echo "FAILED after keys \"$keys\": expected $*"
    failures=$((failures + 1))
  fi
}

# The window up and holding the X server's keyboard focus.
step - focus MemoLog
xdotool search --sync --name '^Korvel 2.0$' windowfocus --sync

# Tab and Shift+Tab through the order from the first control; the send button
# (disabled) and the cancel button (hidden) are passed.
step Tab focus MemoTerminal
step Tab focus EditSerialMessage
step Tab focus MemoLog
step shift+Tab focus EditSerialMessage
step shift+Tab focus MemoTerminal
step shift+Tab focus MemoLog

# The log is an editor: Enter breaks its line, Esc does nothing there nor
# anywhere else (the Tab after it, taken in order, shows it has been handled).
step "a Return b" log "a|b"
step "Escape Tab" focus MemoTerminal
step "Escape Tab" focus EditSerialMessage
step "Escape Tab" focus MemoLog
# Entered by Tab, the log selects nothing: a letter adds to it.
step - nothing-selected
step c log "a|bc"

# The focus comes back to its control after a dialog.
step "Tab Tab" focus EditSerialMessage
step F1 dialog
step Return no-dialog
step - focus EditSerialMessage

if ! kill -0 "$korvel_pid" 2>/dev/null; then
  echo "FAILED: korvel.exe has ended"
  failures=$((failures + 1))
fi
"$wine" "$probe" focus EditSerialMessage >/dev/null || true
xdotool key alt+F4
wait "$korvel_pid"

# The debugger's panel: F10 is a system key, which steps there instead of
# opening the panel's system menu. The virtual board starts with the
# debugger's test program in its flash (program memory, then data memory).
work=$(mktemp -d)
srec_cat -disable-sequence-warnings "$program" -intel -fill 0xFF 0 0x10800 -o "$work/flash.bin" -binary
"$wine" "$korvel" --simulator --simulator-flash "Z:$(echo "$work/flash.bin" | tr / '\\')" >/dev/null 2>&1 &
korvel_pid=$!
step - focus MemoLog
xdotool search --sync --name '^Korvel 2.0$' windowfocus --sync
# "Подключение": "Подключиться" to the virtual board, then "Отладка...", the sixth item.
step "F10 Down Right Return" no-dialog
step "F10 Down Down Down Down Down Down Return" debugger "Остановлено: 0x"
# Shift+Tab from the source list reaches "Сначала"; F10 steps over the first
# instruction, and Space on "Сначала" is still a key of the panel's.
step "shift+Tab space" debugger "Остановлено в начале программы: 0x0000"
step F10 debugger "Остановлено: 0x"
step space debugger "Остановлено в начале программы: 0x0000"
# Alt+F4 closes the panel alone; the window's focus is back where it was.
step alt+F4 focus MemoLog
if ! kill -0 "$korvel_pid" 2>/dev/null; then
  echo "FAILED: korvel.exe has ended"
  failures=$((failures + 1))
fi
xdotool key alt+F4
wait "$korvel_pid"
rm -rf "$work"
echo "window_keys_test: $failures failures"
[ "$failures" -eq 0 ]
