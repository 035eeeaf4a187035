#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Types into the real korvel.exe window as a hand does: keys through the X
# server that Wine draws on (xdotool), and after each the window's state read
# from inside Wine by window_probe.exe (the focus as GetGUIThreadInfo gives it,
# the log's text and selection, whether a dialog is open). Run by
# window_run.sh on a virtual display of its own.
# Usage: window_keys_test.sh <korvel.exe> <window_probe.exe>
set -u
korvel=$1 probe=$2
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
echo "window_keys_test: $failures failures"
[ "$failures" -eq 0 ]
