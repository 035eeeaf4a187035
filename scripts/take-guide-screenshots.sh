#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the guide's pictures (doc/guide/images/) from the real programs, each
# on a virtual X display of its own: the Qt window (linux-*.png) from a Linux
# build, the Win32 window under Wine (windows-*.png) from a Windows build. The
# keys and clicks are xdotool's, the pictures ImageMagick's, cropped to the
# windows and optimised with optipng. Not part of the package build: run it
# after a change of the windows and commit the pictures.
#   bash scripts/take-guide-screenshots.sh [LINUX-BUILD [WINDOWS-BUILD]]
# (build/ and build-windows/ by default; a build that is missing is skipped.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$(realpath -m "${1:-$root/build}")
windows_build=$(realpath -m "${2:-$root/build-windows}")
images="$root/doc/guide/images"
bash "$root/scripts/install-packages.sh" xvfb xauth xdotool imagemagick optipng xterm fonts-dejavu-core

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number and its server.
start_display() {
  local n=90
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1700x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
  echo "Xvfb :$n did not start" >&2
  exit 1
}

# Waits until `test` holds, up to `seconds`.
await() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  echo "timed out: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$root/timed-out.png" && echo "the screen is in timed-out.png" >&2
  return 1
}

# The screen cut to the union of the given windows (a main window and the
# menus open over it), optimised.
shoot() {
  local name=$1
  shift
  local x0=99999 y0=99999 x1=0 y1=0 id
  for id in "$@"; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    ((X < x0)) && x0=$X
    ((Y < y0)) && y0=$Y
    ((X + WIDTH > x1)) && x1=$((X + WIDTH))
    ((Y + HEIGHT > y1)) && y1=$((Y + HEIGHT))
  done
  import -window root -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$work/$name.png"
  rm -f "$images/$name.png"
  optipng -quiet -o5 -strip all -out "$images/$name.png" "$work/$name.png"
  echo "doc/guide/images/$name.png"
}

# The mapped windows whose title (or class) matches, as xdotool finds them.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
popups() { xdotool search --onlyvisible --class "$1" 2>/dev/null || true; }
shown() { [[ -n $(visible "$1") ]]; }

# A HEX file large enough for the programming to be caught under way: 8 kB of
# SJMP $, a program that only stays where it is.
srec_cat -generate 0 0x2000 -repeat-data 0x80 0xFE -o "$work/filler.hex" -intel -obs=16

# Opens a top menu of the window by a click on the menu bar, `x` pixels from
# the window's left ("Подключение" is the first), then presses the keys given.
open_menu() {
  local window=$1 x=$2
  shift 2
  xdotool mousemove --window "$window" "$x" 9 click 1
  sleep 0.5
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.3
  done
}

# Types a file's name into the open-file dialog that Ctrl+F brings up, asking
# again while a programming run still holds the window's operations.
program_file() {
  local window=$1 dialog_title=$2 file=$3 try
  for try in $(seq 60); do
    xdotool mousemove --window "$window" 300 200 click 1 windowfocus --sync "$window" key ctrl+f
    sleep 2
    shown "$dialog_title" && break
  done
  await 10 shown "$dialog_title"
  sleep 0.5
  xdotool type --delay 5 "$file"
  xdotool key Return
}

# The Linux window with the virtual board on a display of its own, the
# board's memory and the log under the name given; its X id in `window`.
start_linux_window() {
  start_display
  XDG_DATA_HOME="$work/$1-data" XDG_RUNTIME_DIR="$work" "$linux_build/app/korvel" --simulator >"$work/$1.log" 2>&1 &
  pids+=($!)
  await 20 shown '^Korvel 2.0$'
  window=$(visible '^Korvel 2.0$' | head -n 1)
  sleep 1
}

linux_shots() {
  local window
  start_linux_window korvel

  # "Подключение" -> "Подключиться" with its submenu.
  open_menu "$window" 35 Down Right
  shoot linux-connect "$window" $(popups '^korvel$')
  xdotool key Return
  sleep 1

  program_file "$window" 'Выберите HEX файл' "$work/filler.hex"
  sleep 4
  shoot linux-flashing "$window"

  program_file "$window" 'Выберите HEX файл' "$root/examples/hello/hello.hex"
  sleep 6
  shoot linux-terminal "$window"

  program_file "$window" 'Выберите HEX файл' "$root/examples/leds/leds.hex"
  sleep 6
  # "Подключение" -> "Панель виртуального стенда...", the fifth item.
  open_menu "$window" 35 Down Down Down Down Down Return
  await 10 shown '^Панель виртуального стенда$'
  local panel
  panel=$(visible '^Панель виртуального стенда$' | head -n 1)
  sleep 1
  # Switches P1.0 and P1.3 closed: the example lights P2.0 and P2.3.
  xdotool mousemove --window "$panel" 427 107 click 1 mousemove --window "$panel" 282 107 click 1
  sleep 1.5
  shoot linux-panel "$panel"
  kill "${pids[-1]}"
}

# A debugging session in a terminal: korvel-cli debug on the debugger's test
# program (built with --debug, its .cdb beside it), commands typed as a
# student types them.
debugger_shot() {
  start_display
  (cd "$root/tests/fixtures/debug" &&
    LANG=C.UTF-8 PATH="$linux_build/cli:$PATH" xterm -T korvel-debug -xrm 'XTerm.vt100.allowSendEvents: true' -geometry 104x31 -fa 'DejaVu Sans Mono' -fs 10 \
      -bg white -fg black -e bash --norc -i) >"$work/xterm.log" 2>&1 &
  pids+=($!)
  await 20 shown '^korvel-debug$'
  local term
  term=$(visible '^korvel-debug$' | head -n 1)
  sleep 1
  local line
  for line in "PS1='$ '; clear" "korvel-cli debug steps.hex --simulator" "break steps.c:44" run "print i" step \
    "print y" finish next "print counter" "info breakpoints" "x/4xb xram:0x1"; do
    xdotool type --window "$term" --delay 20 "$line"
    xdotool key --window "$term" Return
    sleep 0.7
  done
  shoot linux-debugger "$term"
  kill "${pids[-1]}"
}

# The window's debugger panel on the same program, stopped at a breakpoint
# set by a click beside its line.
debugger_panel_shot() {
  local window
  start_linux_window korvel-debug
  open_menu "$window" 35 Down Right Return
  sleep 1
  program_file "$window" 'Выберите HEX файл' "$root/tests/fixtures/debug/steps.hex"
  sleep 4
  # "Подключение" -> "Отладка...", the sixth item.
  open_menu "$window" 35 Down Down Down Down Down Down Return
  await 10 shown '^Отладка$'
  local panel
  panel=$(visible '^Отладка$' | head -n 1)
  sleep 1
  # "Сначала", then the wheel brings the source's end into sight: line 44 is
  # the 19th shown.
  xdotool mousemove --window "$panel" 656 21 click 1
  sleep 0.5
  xdotool mousemove --window "$panel" 300 200 click --repeat 20 --delay 20 5
  sleep 0.5
  xdotool mousemove --window "$panel" 33 347 click 1
  sleep 0.5
  xdotool key F5
  sleep 1.5
  shoot linux-debugger-panel "$panel"
  kill "${pids[-1]}"
}

# A Linux path as Wine's Z: drive shows it.
windows_path() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# The same walk through the Win32 window under Wine, in a prefix of its own.
windows_shots() {
  export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
  start_display
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  "$wine" "$windows_build/app/win32/korvel.exe" --simulator >"$work/korvel-wine.log" 2>&1 &
  pids+=($!)
  await 120 shown '^Korvel 2.0$'
  local window
  window=$(visible '^Korvel 2.0$' | head -n 1)
  sleep 2

  open_menu "$window" 40 Down Right
  shoot windows-connect "$window" $(popups '^korvel.exe$')
  xdotool key Return
  sleep 2

  program_file "$window" 'Выберите HEX файл' "$(windows_path "$work/filler.hex")"
  sleep 6
  shoot windows-flashing "$window"

  program_file "$window" 'Выберите HEX файл' "$(windows_path "$root/examples/hello/hello.hex")"
  sleep 8
  shoot windows-terminal "$window"

  program_file "$window" 'Выберите HEX файл' "$(windows_path "$root/examples/leds/leds.hex")"
  sleep 8
  open_menu "$window" 40 Down Down Down Down Down Return
  await 20 shown '^Панель виртуального стенда$'
  local panel
  panel=$(visible '^Панель виртуального стенда$' | head -n 1)
  sleep 1
  # Switches P1.0 and P1.3 (under their LEDs) closed. The screen is wide
  # enough for the panel, which opens beside the window.
  xdotool mousemove --window "$panel" 348 108 click 1 mousemove --window "$panel" 228 108 click 1
  sleep 2
  shoot windows-panel "$panel"
  windows_debugger_shot "$window"
  "$wineserver" -k
}

# The debugger's panel stopped at a breakpoint, in the debugger's test program
# (its .cdb and source beside it), which waits in its endless loop when the
# panel opens: the source list's line 44 ("counter = add3(i);") takes a
# breakpoint from Space, Shift+Tab reaches "Сначала", and F5 runs to the line.
windows_debugger_shot() {
  local window=$1 panel
  program_file "$window" 'Выберите HEX файл' "$(windows_path "$root/tests/fixtures/debug/steps.hex")"
  sleep 8
  # "Подключение" -> "Отладка...", after the board's panel.
  open_menu "$window" 40 Down Down Down Down Down Down Return
  await 20 shown '^Отладка$'
  panel=$(visible '^Отладка$' | head -n 1)
  sleep 1
  xdotool windowfocus --sync "$panel" key --delay 100 Home
  xdotool key --delay 20 $(printf 'Down %.0s' $(seq 43)) space
  xdotool key --delay 300 shift+Tab space F5
  sleep 3
  shoot windows-debugger-panel "$panel"
}

if [[ -x $linux_build/app/korvel ]]; then
  linux_shots
  debugger_shot
  debugger_panel_shot
else
  echo "no $linux_build/app/korvel: the Linux pictures are left as they are" >&2
fi
if [[ -f $windows_build/app/win32/korvel.exe ]]; then
  windows_shots
else
  echo "no $windows_build/app/win32/korvel.exe: the Windows pictures are left as they are" >&2
fi
