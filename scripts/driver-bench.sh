#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real FTDI driver between Korvel and the virtual board: boots Debian's own
# kernel in QEMU (no KVM needed), imports an FT232R served over USB/IP from this
# machine's loopback (korvel-usbip-ft232r, the board model behind it), lets
# ftdi_sio bind it and runs korvel-cli's cases against /dev/ttyUSB* inside the
# guest as an unprivileged user. Prints timings, asserts none.
#   scripts/driver-bench.sh [--build DIR] [--hex FILE]
# Output: "guest RELEASE DRIVER TTY", then "ok NAME" or "FAIL NAME: reason"
# (with the USB log of that case) per case; non-zero exit if any failed; 77
# (skipped) where the kernel image is not readable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
hex=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --hex) hex=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--hex FILE]" >&2; exit 2 ;;
  esac
done

kernel=$(ls /boot/vmlinuz-6.1.0-*-amd64 2>/dev/null | sort -V | tail -1 || true)
for tool in qemu-system-x86_64 cpio srec_cat /bin/busybox /usr/sbin/usbip; do
  command -v "$tool" >/dev/null || { echo "driver-bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
[[ -n "$kernel" ]] || { echo "driver-bench: no /boot/vmlinuz-6.1.0-*-amd64 (linux-image-amd64)" >&2; exit 2; }
if [[ ! -r "$kernel" ]]; then
  # Debian keeps the kernel image readable by root alone.
  echo "driver-bench: skipped: $kernel is readable by root only" >&2
  exit 77
fi
release=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$release

if [[ ! -x "$build/cli/korvel-cli" || ! -x "$build/tools/korvel-usbip-ft232r" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target korvel-cli korvel-usbip-ft232r >/dev/null
fi

work=$(mktemp -d /tmp/korvel-driver-bench.XXXXXX)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && { kill "$server_pid" && wait "$server_pid"; } 2>/dev/null || true
  [[ -n "${KORVEL_BENCH_KEEP:-}" ]] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# ---- The guest's initramfs.
fs=$work/fs
mkdir -p "$fs"/{bin,sbin,etc,proc,sys,dev,tmp,run,root,lib/modules,bench,home/student,home/visitor}
cp /bin/busybox "$fs/bin/busybox"
for applet in $(/bin/busybox --list); do [[ $applet == busybox ]] || ln -s busybox "$fs/bin/$applet"; done
strip -o "$fs/bin/korvel-cli" "$build/cli/korvel-cli"
cp /usr/sbin/usbip "$fs/bin/usbip"
for binary in "$build/cli/korvel-cli" /usr/sbin/usbip; do
  for lib in $(ldd "$binary" | grep -o '/[^ ]*'); do
    mkdir -p "$fs$(dirname "$lib")"
    cp -L "$lib" "$fs$lib"
  done
done
for module in usb-common usbcore usbserial ftdi_sio usbip-core vhci-hcd e1000; do
  cp "$(find "$modules" -name "$module.ko*" | head -1)" "$fs/lib/modules/"
done
cat >"$fs/etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/bin/sh
student:x:1000:1000:student:/home/student:/bin/sh
visitor:x:1001:1001:visitor:/home/visitor:/bin/sh
PASSWD
cat >"$fs/etc/group" <<'GROUP'
root:x:0:
dialout:x:20:student
student:x:1000:
visitor:x:1001:
GROUP
printf 'root::19000::::::\nstudent:!:19000::::::\nvisitor:!:19000::::::\n' >"$fs/etc/shadow"
chown -R 1000:1000 "$fs/home/student"
chown -R 1001:1001 "$fs/home/visitor"
install -m 755 "$root/scripts/driver-bench-guest.sh" "$fs/init"
install -m 644 "$root/scripts/driver-bench-cases.sh" "$fs/bench/cases.sh"

# The images the cases program, and their digests as the board's 62 kB of
# program flash must read after programming.
digest() { srec_cat -disable-sequence-warnings "$1" -intel -crop 0 0xF800 -fill 0xFF 0 0xF800 -o - -binary | sha256sum | cut -d' ' -f1; }
cp "$root/examples/hello/hello.hex" "$fs/bench/hello.hex"
# Eight kilobytes of varied bytes, long enough to time the programming.
srec_cat -generate 0x0000 0x2000 -repeat-string "Korvel driver bench: ftdi_sio, USB/IP, FT232R. " \
  -o "$fs/bench/big.hex" -intel -obs=16
{
  echo "hello=$(digest "$fs/bench/hello.hex")"
  echo "big=$(digest "$fs/bench/big.hex")"
  if [[ -n "$hex" ]]; then
    cp "$hex" "$fs/bench/extra.hex"
    echo "extra=$(digest "$hex")"
  fi
} >"$fs/bench/digests"
(cd "$fs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# ---- The FT232R on the loopback, on a port the system picks.
"$build/tools/korvel-usbip-ft232r" --port 0 --serial KV420042 --log "$work/usb.log" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(cat "$work/port")

# ---- The guest: no KVM, network only to the forwarded port.
timeout 900 qemu-system-x86_64 -accel tcg -m 384 -smp 1 -nographic -no-reboot \
  -kernel "$kernel" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1" \
  -netdev "user,id=n0,restrict=on,guestfwd=tcp:10.0.2.100:3240-cmd:$build/tools/korvel-usbip-ft232r --relay $port" \
  -device e1000,netdev=n0 </dev/null >"$work/console.log" 2>&1 || true

# The guest marks its report lines with "@@ ".
tr -d '\r' <"$work/console.log" | sed -n 's/^[^@]*@@ //p' >"$work/report"
grep -v -e '^done$' -e '^time ' -e '^flash sha256 ' "$work/report" || true
if ! grep -q '^guest ' "$work/report" || ! grep -q '^done$' "$work/report"; then
  echo "FAIL guest: the guest did not finish; its console:"
  tr -d '\r' <"$work/console.log" | tail -40
  exit 1
fi

# The same image on the virtual board directly, side by side with the driver.
echo "programming big.hex (8 kB) through the driver and on the virtual board directly:"
for fast in "9600:flash-9600:" "115200:flash-fast-115200:--fast" "230400:flash-fast-230400:--fast=230400"; do
  IFS=: read -r rate name option <<<"$fast"
  start=$(date +%s.%N)
  "$build/cli/korvel-cli" flash "$fs/bench/big.hex" --simulator --simulator-flash "$work/direct.flash" $option -q ||
    echo "FAIL direct-$name: korvel-cli on the virtual board failed"
  direct=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  driver=$(awk -v n="$name" '$1 == "time" && $2 == n { print $3 }' "$work/report")
  awk -v r="$rate" -v a="$driver" -v b="$direct" \
    'BEGIN { printf "  %6s bit/s: driver %6.2f s, directly %6.2f s, %+.1f %%\n", r, a, b, (a / b - 1) * 100 }'
done
grep '^flash sha256 ' "$work/report" || true
! grep -q '^FAIL ' "$work/report"
