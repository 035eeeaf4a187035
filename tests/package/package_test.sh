#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as an administrator gets it: built by CPack from the
# build tree, unpacked into a scratch root, its command line run from there.
# usage: package_test.sh BUILD_DIR
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$deb" "$scratch/root"

status=0
for file in usr/bin/korvel usr/bin/korvel-cli \
            usr/share/applications/korvel.desktop \
            usr/share/icons/hicolor/scalable/apps/korvel.svg \
            usr/lib/udev/rules.d/70-korvel-ft232r.rules \
            usr/share/man/man1/korvel-cli.1.gz; do
  [ -f "$scratch/root/$file" ] || { echo "not in the package: /$file"; status=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins; do
  case "$depends" in *"$package"*) ;; *) echo "no dependency on $package: $depends"; status=1 ;; esac
done
grep -qx 'Exec=korvel' "$scratch/root/usr/share/applications/korvel.desktop" || { echo "desktop entry runs something else"; status=1; }
grep -qx 'Icon=korvel' "$scratch/root/usr/share/applications/korvel.desktop" || { echo "desktop entry without the icon"; status=1; }
gzip -dc "$scratch/root/usr/share/man/man1/korvel-cli.1.gz" | grep -q '^\.TH KORVEL-CLI 1' || { echo "no manual page"; status=1; }

help=$("$scratch/root/usr/bin/korvel-cli" --help) || { echo "korvel-cli --help failed"; status=1; }
case "$help" in *"rfc2217://"*"--json"*) ;; *) echo "unexpected help: $help"; status=1 ;; esac
exit $status
