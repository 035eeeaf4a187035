#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The init of scripts/driver-bench.sh's guest: loads the USB and FTDI drivers,
# imports the FT232R over USB/IP from 10.0.2.100:3240 and runs the cases.
# Report lines go to the console marked "@@ ".
export PATH=/bin:/sbin HOME=/root
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mount -t tmpfs run /run
chmod 1777 /tmp
mkdir -p /run/lock && chmod 1777 /run/lock
for m in usb-common usbcore usbserial ftdi_sio usbip-core vhci-hcd e1000; do insmod /lib/modules/$m.ko; done
ip link set lo up
ip link set eth0 up
ip addr add 10.0.2.15/24 dev eth0

say() { echo "@@ $*"; }
server=10.0.2.100
# udev's part, as Debian's rules do it: the node of a serial adapter belongs to
# group dialout with mode 0660 (there is no udev here, nor a uevent helper).
(
  while :; do
    for node in /dev/ttyUSB*; do
      [ -e "$node" ] && [ "$(stat -c %G "$node")" != dialout ] && chown root:dialout "$node" && chmod 0660 "$node"
    done
    usleep 20000
  done
) &
tty_name() { ls /sys/bus/usb-serial/devices 2>/dev/null | head -1; }
# Imports the device and waits (up to 20 s) for its tty; the tty's name.
attach() {
  i=0
  while [ $i -lt 40 ]; do
    [ -z "$(tty_name)" ] && usbip attach -r $server -b 1-1 >/tmp/attach.log 2>&1
    t=$(tty_name)
    if [ -n "$t" ] && [ -e /dev/$t ]; then
      chown root:dialout /dev/$t; chmod 0660 /dev/$t
      echo $t; return 0
    fi
    sleep 0.5; i=$((i + 1))
  done
  return 1
}

tty=$(attach)
if [ -z "$tty" ]; then
  say "FAIL attach: no ttyUSB appeared"; cat /tmp/attach.log; dmesg | tail -30
  poweroff -f
fi
driver=$(basename "$(readlink /sys/bus/usb-serial/devices/$tty/driver)")
echo
say "guest $(uname -r) $driver $tty"

. /bench/cases.sh

say done
poweroff -f
