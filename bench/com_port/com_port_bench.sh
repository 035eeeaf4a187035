#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Programming 4 kB at 9600 bit/s through a serial port: korvel-cli.exe under
# Wine through a COM port, and the Linux korvel-cli through the same
# pseudo-terminal, against the loader stand-in that answers as late as a real
# line at 9600 bit/s would. Each run is set against the wire-time limit: the
# bytes both ways at 10 bits each.
#   bench/com_port/com_port_bench.sh LINUX-BUILD WINDOWS-BUILD [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$(cd "$1" && pwd) windows_build=$(cd "$2" && pwd) runs=${3:-3}
stand_in=$windows_build/tests/win32/ports/loader_stand_in
export WINEPREFIX=$windows_build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 4 kB of code in 16-byte records, as SDCC writes them.
srec_cat -generate 0 0x1000 -repeat-string "Korvel ADuC842 " -o "$work/4k.hex" -intel -line-length=44

# One flash; prints "seconds wire-seconds".
flash_once() {
  local link=$1 port=$2
  shift 2
  coproc STAND_IN { "$stand_in" "$link" "$work/image.bin" 9600; }
  local to_stand_in
  exec {to_stand_in}>&"${STAND_IN[1]}"
  local ready slave
  read -r ready slave <&"${STAND_IN[0]}"
  [[ $port == pty ]] && port=$slave
  local seconds
  seconds=$("$@" flash "$work/4k.hex" --port "$port" --json 2>/dev/null |
    sed -n 's/.*"event":"result".*"result":"ok".*"seconds":\([0-9.]*\).*/\1/p')
  echo stop >&"$to_stand_in"
  local counts
  read -r counts <&"${STAND_IN[0]}"
  exec {to_stand_in}>&-
  wait "$STAND_IN_PID" 2>/dev/null || true
  # counts: erases E writes W received R packets P; the sign-on is 25 bytes.
  read -r _ _ _ _ _ received _ packets <<<"$counts"
  awk -v s="${seconds:-nan}" -v r="$received" -v p="$packets" 'BEGIN { printf "%s %.3f\n", s, (r + p + 25) * 10 / 9600 }'
}

report() {
  local name=$1
  shift
  for _ in $(seq "$runs"); do
    read -r seconds wire < <(flash_once "$@")
    awk -v n="$name" -v s="$seconds" -v w="$wire" 'BEGIN { printf "%-22s %7.3f s  wire limit %6.3f s  %+5.1f %%\n", n, s, w, (s / w - 1) * 100 }'
  done
}

echo "4 kB at 9600 bit/s through the loader stand-in, $runs runs each"
report "Linux korvel-cli (pty)" "$work/link" pty "$linux_build/cli/korvel-cli"
report "Wine korvel-cli.exe" "$WINEPREFIX/dosdevices/com44" COM44 "$windows_build/wine-run.sh" \
  "$windows_build/cli/korvel-cli.exe"
