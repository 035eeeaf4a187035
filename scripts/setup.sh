#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages and only when missing, everything that the
# build, the tests, the benchmarks and the screenshots need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6serialport6
  libgtest-dev libgmock-dev libbenchmark-dev
  locales
  srecord xvfb xauth
  clang-format
  ser2net
  dpkg-dev file lintian desktop-file-utils man-db bash-completion
  fonts-dejavu-core
  qt6-translations-l10n
)
# Only needed to rebuild the committed firmware fixtures and reference recordings.
if [[ "${KORVEL_FIXTURE_TOOLS:-0}" == 1 ]]; then
  packages+=(sdcc sdcc-ucsim)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "korvel setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
