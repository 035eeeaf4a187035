#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages and only when missing, everything that the
# build, the tests, the benchmarks and the screenshots need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  locales
  srecord xvfb xauth
  clang-format
  ser2net
  dpkg-dev file lintian desktop-file-utils man-db bash-completion
  fonts-dejavu-core
  libxml2-utils
  qt6-translations-l10n
  # The driver bench: Debian's kernel in QEMU with ftdi_sio over USB/IP.
  qemu-system-x86 linux-image-amd64 busybox-static cpio usbip
)
# Only needed to rebuild the committed firmware fixtures and reference recordings.
if [[ "${KORVEL_FIXTURE_TOOLS:-0}" == 1 ]]; then
  packages+=(sdcc sdcc-ucsim)
fi

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
