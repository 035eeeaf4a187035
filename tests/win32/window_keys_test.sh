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

# No key stalls a programming run. A 4 kB program, 16 bytes a record as SDCC
# writes them, goes into the virtual board in real time twice: untouched, then
# with Alt and F10 pressed during the run (each would enter the menu bar's
# modal loop, which holds the run until the user leaves it) and Alt+F4, the
# shortcut of the locked "Выход", which does nothing: no close question.
srec_cat -generate 0 0x1000 -repeat-string Korvel -o "$work/4k.hex" -intel -output_block_size 16
hex="Z:$(echo "$work/4k.hex" | tr / '\\')"
"$wine" "$korvel" --simulator >/dev/null 2>&1 &
korvel_pid=$!
step - focus MemoLog
xdotool search --sync --name '^Korvel 2.0$' windowfocus --sync
step "F10 Down Right Return" no-dialog
# flash FIGURES: "Прошивка" (Ctrl+F) of the file, timed from inside Wine: the
# run's seconds and those of a dialog open in it go to FIGURES.
flash() {
  "$wine" "$probe" operation "Микроконтроллер успешно прошит." >"$1" &
  timer=$!
  step ctrl+f dialog
  xdotool type --delay 20 "$hex"
  xdotool key Return
}
# finished FIGURES: the timed run has ended with its success line.
finished() {
  if ! wait "$timer"; then
    echo "FAILED: the run did not end well: $(cat "$1")"
    failures=$((failures + 1))
  fi
}
# The untouched run is looked at as the other is, so that both bear the
# probes' load.
flash "$work/untouched"
step - running
for keys in alt F10; do
  "$wine" "$probe" no-menu || failures=$((failures + 1))
done
finished "$work/untouched"
flash "$work/touched"
step - running
# Each key alone: a second Alt or F10 would leave the menu the first entered.
for keys in alt F10; do
  xdotool key "$keys"
  if ! "$wine" "$probe" no-menu; then
    echo "FAILED: $keys during a run entered a menu"
    failures=$((failures + 1))
    xdotool key Escape Escape
  fi
done
xdotool key alt+F4
if ! "$wine" "$probe" no-menu; then
  echo "FAILED: Alt+F4 during a run entered a menu"
  failures=$((failures + 1))
  xdotool key Escape Escape
fi
# A question would hold the run: it is looked for until the run has ended,
# and answered with Enter («Нет», the preset button) if it came.
while kill -0 "$timer" 2>/dev/null; do
  if xdotool search --name '^Внимание!$' >/dev/null 2>&1; then
    echo "FAILED: Alt+F4 during a run asked to close"
    failures=$((failures + 1))
    xdotool key Return
    break
  fi
  sleep 0.05
done
finished "$work/touched"
step - no-dialog
read -r untouched _ <"$work/untouched" || untouched=0
read -r touched question <"$work/touched" || touched=0
echo "window_keys: the 4 kB run took $untouched s untouched, $touched s under the keys ($question s of it asking)"
# A key that enters a menu holds the run until the menu is left, here never.
# The bound leaves room for a busy machine, whose runs of the same file vary
# by half their length; within it the run took no pause for the keys.
if ! awk -v u="$untouched" -v t="$touched" 'BEGIN { exit !(u > 0 && t > 0 && t < u * 2) }'; then
  echo "FAILED: the keys held the run: $touched s against $untouched s"
  failures=$((failures + 1))
fi
if ! kill -0 "$korvel_pid" 2>/dev/null; then
  echo "FAILED: korvel.exe has ended"
  failures=$((failures + 1))
fi
xdotool key alt+F4
wait "$korvel_pid"
rm -rf "$work"
echo "window_keys_test: $failures failures"
[ "$failures" -eq 0 ]
