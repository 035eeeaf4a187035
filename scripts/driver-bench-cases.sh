# SPDX-License-Identifier: GPL-3.0-or-later
# The cases of scripts/driver-bench.sh, sourced by the guest's init with $tty
# (the bridge's tty name) and say() defined. Each case marks the USB log,
# runs korvel-cli as a user and judges by its output and the USB log.
serial=KV420042
failed=0
. /bench/digests

# busybox nc ends at the end of its input, before the reply: the command goes
# from a program that nc runs on the connection instead.
printf '#!/bin/sh\necho "$CTL_COMMAND"\ncat >&2\n' >/tmp/ctl-talk
chmod 755 /tmp/ctl-talk
ctl() { CTL_COMMAND="$1" nc $server 3240 -e /tmp/ctl-talk 2>&1; }
# The wall clock in seconds with milliseconds, as korvel-cli stamps its lines.
wall() { adjtimex | awk '/tv_sec/ { s = $2 } /tv_usec/ { u = $2 } END { printf "%d.%03d", s % 86400, u / 1000 }'; }
# The time of day of korvel-cli's first line matching $1 in /tmp/out, in seconds.
said_at() { grep -m1 "$1" /tmp/out | sed -n 's/^\[[0-9-]* \([0-9]*\):\([0-9]*\):\([0-9.]*\)\].*/\1 \2 \3/p' |
  awk '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }'; }
now() { cut -d' ' -f1 /proc/uptime; }
# Seconds between two uptimes, two decimals.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
as_student() { su student -s /bin/sh -c "cd /home/student && $1"; }
flash_digest() { ctl image | sha256sum | cut -d' ' -f1; }

begin() { case_name=$1; ctl "mark $1" >/dev/null; case_fail=""; }
fail() { [ -z "$case_fail" ] && case_fail="$*"; }
end() {
  ctl log >/tmp/$case_name.usb
  if [ -z "$case_fail" ]; then
    say "ok $case_name"
  else
    failed=1
    say "FAIL $case_name: $case_fail"
    sed 's/^/@@   /' /tmp/$case_name.usb
    [ -f /tmp/out ] && sed 's/^/@@   | /' /tmp/out
  fi
}
# Milliseconds since the server started of the first log line matching $2 in file $1.
at() { awk -v re="$2" '$0 ~ re { print $1; exit }' "$1"; }

# Waits up to $2 tenths of a second for pattern $1 in /tmp/out.
await_out() {
  n=0
  while [ $n -lt $2 ]; do grep -q "$1" /tmp/out 2>/dev/null && return 0; usleep 100000; n=$((n + 1)); done
  return 1
}
# Waits up to $2 tenths of a second for process $1 to end; its exit code in $rc.
await_exit() {
  n=0
  while kill -0 $1 2>/dev/null && [ $n -lt $2 ]; do usleep 20000; n=$((n + 1)); done
  if kill -0 $1 2>/dev/null; then rc=hang; kill -9 $1; return 1; fi
  wait $1; rc=$?
}
no_lock_left() {
  ls /run/lock/*ttyUSB* /var/lock/*ttyUSB* >/dev/null 2>&1 && fail "a lock file is left: $(ls /run/lock)"
  fuser /dev/$tty >/dev/null 2>&1 && fail "the port is still held"
  :
}
# Pulls the cable under a running korvel-cli ($pid, output in /tmp/out): it
# must say the device is gone within 1 s and end non-zero soon after.
unplugged_case() {
  w0=$(wall); t0=$(now); ctl unplug >/dev/null
  await_exit $pid 250; t1=$(now)
  [ "$rc" != hang ] || fail "korvel-cli hung"
  [ "$rc" != 0 ] || fail "korvel-cli exited 0"
  grep -q "Устройство отключено" /tmp/out || fail "no device-gone line"
  said=$(awk -v a="$w0" -v b="$(said_at 'Устройство отключено')" 'BEGIN { printf "%.2f", b - a }')
  say "  unplug during $1: device gone said $said s and korvel-cli ended $(elapsed $t0 $t1) s after the cable went, exit $rc"
  awk -v t="$said" 'BEGIN { exit !(t <= 1.0) }' || fail "the device-gone line came after more than 1 s"
}
replug() {
  ctl plug >/dev/null
  tty=$(attach) || fail "the device did not come back"
}

# Flashes $1 (name in /bench) with extra options $2; times it and checks the
# board's flash against the file's digest $3 and the divisor $4 in the USB log.
flash_case() {
  rm -f /tmp/out
  t0=$(now)
  as_student "korvel-cli flash /bench/$1.hex -d $serial $2" >/tmp/out 2>&1; rc=$?
  t1=$(now)
  [ $rc = 0 ] || fail "korvel-cli exited $rc"
  [ "$(flash_digest)" = "$3" ] || fail "the board's flash differs from $1.hex"
  ctl log >/tmp/flash.usb
  grep -q "BAUD value=$4 " /tmp/flash.usb || fail "no divisor $4 at the USB level"
  awk -v t="$(elapsed $t0 $t1)" -v name="$case_name" -v rate="$5" '/^BYTES/ {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "@@   %s: %.2f s through the driver; %d bytes to the board, wire limit at %s bit/s %.2f s;", name, t,
             v["out"], rate, v["out"] * 10 / rate
      printf " %d replies turned round by the guest in %.1f ms on average\n", v["turnarounds"], v["average_ms"] }' \
    /tmp/flash.usb
  say "time $case_name $(elapsed $t0 $t1)"
}

# ---- list
begin list
as_student "korvel-cli list" >/tmp/out 2>&1 || fail "korvel-cli list exited non-zero"
grep "$serial" /tmp/out | grep -q "FT232R USB UART" || fail "the board is not listed by serial number and description"
grep "$serial" /tmp/out | grep -q "/dev/$tty" || fail "the board's port is not /dev/$tty"
end

# ---- flash at the loader's speed, then --fast
begin flash-9600
flash_case big "" "$big" 0x4138 9600
end
cp /tmp/flash.usb /tmp/flash-9600.log

begin flash-fast-115200
flash_case big "--fast" "$big" 0x001a 115200
end

begin flash-fast-230400
flash_case big "--fast=230400" "$big" 0x000d 230400
end

# ---- reset and loader entry as the FT232R saw them in flash-9600
begin reset-loader-entry
awk '/LINES/ { print $1, $3, $4 }' /tmp/flash-9600.log >/tmp/lines
# The loader entry: RTS up, DTR up, DTR down, RTS down, each 20-60 ms after the last.
awk '
  { t = $1; d = $2; r = $3 }
  step == 0 && r == "RTS=1" && d == "DTR=0" && seen_open { step = 1; last = t; next }
  step == 1 && d == "DTR=1" { gap(t); step = 2; next }
  step == 2 && d == "DTR=0" && r == "RTS=1" { gap(t); step = 3; next }
  step == 3 && r == "RTS=0" { gap(t); step = 4; next }
  { seen_open = 1 }
  function gap(t) { g = t - last; last = t; printf "%.1f ", g > "/tmp/gaps"; if (g < 20) bad = 1; if (g > 60) slow = 1 }
  END { if (slow) print "slow" > "/tmp/slow"; exit !(step == 4 && !bad) }' /tmp/lines ||
  fail "loader entry out of order or a step shorter than 20 ms: $(cat /tmp/gaps 2>/dev/null) ms"
# Each step is Korvel's 20 ms plus one control request's round trip, which
# an emulated guest on a busy machine can stretch past 60 ms: said, not failed.
say "  loader entry steps (ms): $(cat /tmp/gaps 2>/dev/null)$([ -f /tmp/slow ] && echo ' (over 60 ms: the guest was slow)')"
# The pulse the kernel raises when the port opens, until Korvel drops each line.
awk '
  /MODEM_CTRL 0x0303/ && !o { o = $1 }
  o && /MODEM_CTRL/ && / RTS=0/ && !r { r = $1 - o }
  o && /MODEM_CTRL/ && / DTR=0/ && !d { d = $1 - o }
  /CHIP loader/ && o && !done { loader = 1 }
  /CHIP program/ && o && !done { restart = 1 }
  /RTS=1 DTR|MODEM_CTRL 0x0202/ && o { done = 1 }
  END { printf "@@   open pulse: DTR held %.1f ms, RTS held %.1f ms; program restarted: %s; loader entered: %s\n",
               d, r, restart ? "yes" : "no", loader ? "yes" : "no"; exit loader }' /tmp/flash-9600.log ||
  fail "the open pulse started the loader"
rm -f /tmp/out
as_student "korvel-cli reset -d $serial" >/tmp/out 2>&1 || fail "korvel-cli reset exited non-zero"
ctl log >/tmp/reset.usb
awk '/MODEM_CTRL 0x0101/ && !u { u = $1 } /MODEM_CTRL 0x0100/ && u && !d { d = $1 }
     END { g = d - u; printf "@@   reset: DTR held %.1f ms\n", g; exit !(u && g >= 20) }' /tmp/reset.usb ||
  fail "no reset pulse of 20 ms or more"
end

# ---- the latency timer: 1 ms while open, the old value back on close
begin latency-timer
awk '/LATENCY_SET/ { print $3 }' /tmp/flash-9600.log >/tmp/latency
[ "$(head -1 /tmp/latency)" = 1 ] || fail "no 1 ms latency request on open: $(tr '\n' ' ' </tmp/latency)"
[ "$(tail -1 /tmp/latency)" = 16 ] || fail "the latency timer was not restored on close: $(tr '\n' ' ' </tmp/latency)"
end

# ---- monitor --reset: the greeting whole, text both ways
begin monitor-reset
rm -f /tmp/out /tmp/in; mkfifo /tmp/in; chmod 666 /tmp/in
flash_case_quiet() { as_student "korvel-cli flash /bench/hello.hex -d $serial -q" >/dev/null 2>&1; }
flash_case_quiet || fail "flashing hello.hex failed"
as_student "korvel-cli monitor -d $serial --reset </tmp/in" >/tmp/out 2>&1 &
pid=$!
exec 3>/tmp/in
await_out "Korvel ADuC842 demo" 100 || fail "no greeting"
echo "echo-from-guest" >&3
await_out "echo-from-guest" 50 || fail "the text sent did not come back"
exec 3>&-
await_exit $pid 50 || fail "monitor did not end with its input"
end

# ---- unplug during a flash
begin unplug-flash
rm -f /tmp/out
as_student "korvel-cli flash /bench/big.hex -d $serial" >/tmp/out 2>&1 &
pid=$!
await_out "Записано" 300 || fail "the programming did not start"
unplugged_case flash
no_lock_left
replug
end

# ---- unplug during a monitor
begin unplug-monitor
rm -f /tmp/out
rm -f /tmp/in; mkfifo /tmp/in; chmod 666 /tmp/in
as_student "korvel-cli flash /bench/hello.hex -d $serial -q" >/dev/null 2>&1 || fail "flashing hello.hex failed"
as_student "korvel-cli monitor -d $serial </tmp/in" >/tmp/out 2>&1 &
pid=$!
exec 3>/tmp/in
await_out "Подключено" 100 || fail "monitor did not connect"
unplugged_case monitor
exec 3>&-
no_lock_left
replug
end

# ---- plugged in again: monitor --reconnect resumes on the same serial number
begin replug-reconnect
rm -f /tmp/out /tmp/in; mkfifo /tmp/in; chmod 666 /tmp/in
as_student "korvel-cli monitor -d $serial --reconnect </tmp/in" >/tmp/out 2>&1 &
pid=$!
exec 3>/tmp/in
await_out "Подключено" 100 || fail "monitor did not connect"
ctl unplug >/dev/null
await_out "отключено" 50 || fail "no device-gone line"
replug
sleep 1
echo "after-replug" >&3
await_out "after-replug" 100 || fail "no echo after the device came back (on $tty)"
exec 3>&-
await_exit $pid 50 || fail "monitor did not end with its input"
end

# ---- a second program on the same board
begin busy
rm -f /tmp/out
rm -f /tmp/in; mkfifo /tmp/in; chmod 666 /tmp/in
as_student "korvel-cli monitor -d $serial </tmp/in" >/tmp/first 2>&1 &
pid=$!
exec 3>/tmp/in
n=0; until grep -q "Подключено" /tmp/first || [ $n -gt 100 ]; do usleep 100000; n=$((n + 1)); done
as_student "korvel-cli flash /bench/hello.hex -d $serial" >/tmp/out 2>&1 && fail "the second program was not refused"
grep -q "занят" /tmp/out || fail "no busy cause line"
grep "занят" /tmp/out | grep -q "korvel-cli" || fail "the busy line does not name korvel-cli"
exec 3>&-
await_exit $pid 100
end

# ---- a user outside dialout
begin not-in-dialout
rm -f /tmp/out
su visitor -s /bin/sh -c "cd /home/visitor && korvel-cli flash /bench/hello.hex -p /dev/$tty" >/tmp/out 2>&1 &&
  fail "the flash did not fail"
grep -q "нет доступа к порту /dev/$tty" /tmp/out || fail "no access cause line"
su visitor -s /bin/sh -c "cd /home/visitor && korvel-cli doctor" >>/tmp/out 2>&1
grep -q "usermod -aG dialout" /tmp/out || fail "doctor does not advise the dialout group"
end

# ---- a bridge that misbehaves: one cause line, a non-zero exit within the
# guard's bound, and no success claimed for a flash that did not happen
# Runs korvel-cli $1 as the student under a 15 s guard (exit 137: a hang), in
# the background; $pid, output in /tmp/out.
guarded() {
  rm -f /tmp/out
  as_student "timeout -s KILL ${guard:-15} korvel-cli $1" >/tmp/out 2>&1 &
  pid=$!
}
# The fault's time: uptime and wall clock.
faulted() { w0=$(wall); t0=$(now); }
# Awaits the guarded korvel-cli since faulted() and judges its end.
fault_end() {
  await_exit $pid 1500; t1=$(now)
  [ "$rc" != hang ] && [ "$rc" != 137 ] || fail "korvel-cli hung (killed $(elapsed $t0 $t1) s after the fault)"
  [ "$rc" != 0 ] || fail "korvel-cli exited 0"
  ! grep -q "успешно прошит" /tmp/out || fail "korvel-cli claims the flash written"
  # Its own lines in Russian, the steps and progress aside: one says what
  # failed, followed at most by the system's cause ("Причина: ...").
  grep -v -e Подключено -e Ожидаем -e "Ответ загрузчика" -e Начинаем -e очищена -e Записано /tmp/out |
    grep -e "$(printf '\320')" -e "$(printf '\321')" >/tmp/causes
  [ "$(grep -vc "Причина:" /tmp/causes)" = 1 ] && [ "$(grep -c "Причина:" /tmp/causes)" -le 1 ] ||
    fail "not one failure reported but $(wc -l </tmp/causes) lines"
  said=$(awk -v a="$w0" -v b="$(said_at "$(head -1 /tmp/causes | sed 's/^\[[^]]*\]: //' | cut -c1-16)")" 'BEGIN { printf "%.2f", b - a }')
  say "  $case_name: cause said $said s and korvel-cli ended $(elapsed $t0 $t1) s after the fault, exit $rc:$(sed 's/^\[[^]]*\]:/ |/' /tmp/causes | tr -d '\n')"
}

# SET_MODEM_CTRL stalled: TIOCMBIS fails, so the loader cannot be entered
# and nothing is erased or written; a reset cannot be made either.
begin fault-stall-modem-ctrl
before=$(flash_digest)
ctl "fault stall-modem-ctrl" >/dev/null
faulted
guarded "flash /bench/big.hex -d $serial"
fault_end
faulted
guarded "reset -d $serial"
fault_end
ctl "fault clear" >/dev/null
[ "$(flash_digest)" = "$before" ] || fail "the board's flash changed"
end

# ---- an image of the caller's
if [ -n "${extra:-}" ]; then
  begin hex-file
  flash_case extra "" "$extra" 0x4138 9600
  end
  say "flash sha256 $(flash_digest)"
fi
