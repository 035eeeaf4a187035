#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages as an administrator gets them: built by CPack from the
# build tree (twice, to see that they are reproducible), checked by lintian
# and desktop-file-validate, installed with apt-get, run, and removed.
# usage: package_test.sh BUILD_DIR
set -eu
build=$1
scratch=$(mktemp -d)
installed=
cleanup() {
  if [ -n "$installed" ]; then
    apt-get remove -y -qq -o DPkg::Lock::Timeout=300 korvel korvel-cli >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

status=0
fail() { echo "$*"; status=1; }

export SOURCE_DATE_EPOCH=1781517600
for out in out again; do
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/$out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
done
cli=$(ls "$scratch"/out/korvel-cli_2.0-1_*.deb)
window=$(ls "$scratch"/out/korvel_2.0-1_*.deb)
for deb in "$cli" "$window"; do
  cmp -s "$deb" "$scratch/again/$(basename "$deb")" || fail "not reproducible: $(basename "$deb")"
done

# lintian as Debian's archive would run it; everything it says is shown. A
# sanitizer's build makes packages nobody ships, which lintian need not judge.
if dpkg-deb --fsys-tarfile "$cli" | tar -xO ./usr/bin/korvel-cli | grep -q __asan_init; then
  echo "a sanitizer's build: lintian left out"
else
  lintian --pedantic --fail-on error,warning "$cli" "$window" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; fail "lintian refuses the packages"; }
fi

dpkg-deb -x "$cli" "$scratch/cli"
dpkg-deb -x "$window" "$scratch/window"
for file in usr/bin/korvel-cli usr/lib/udev/rules.d/70-korvel-ft232r.rules \
            usr/share/bash-completion/completions/korvel-cli usr/share/man/man1/korvel-cli.1.gz \
            usr/share/doc/korvel-cli/copyright usr/share/doc/korvel-cli/changelog.Debian.gz; do
  [ -f "$scratch/cli/$file" ] || fail "not in korvel-cli: /$file"
done
for file in usr/bin/korvel usr/share/applications/korvel.desktop usr/share/icons/hicolor/scalable/apps/korvel.svg \
            usr/share/man/man1/korvel.1.gz usr/share/doc/korvel/copyright; do
  [ -f "$scratch/window/$file" ] || fail "not in korvel: /$file"
done
[ -e "$scratch/cli/usr/bin/korvel" ] && fail "the window is in korvel-cli"
# The guide builds its programs with SDCC: the command line's package points to it.
dpkg-deb -f "$cli" Suggests | grep -qw sdcc || fail "korvel-cli does not suggest sdcc: $(dpkg-deb -f "$cli" Suggests)"
# The manual pages are made from --help: each option of the usage is in korvel-cli's page.
man_page=$(zcat "$scratch/cli/usr/share/man/man1/korvel-cli.1.gz" | sed 's/\\-/-/g')
for option in --timestamps --log --reconnect --eol --send-file --simulator-adc --simulator-pin --simulator-ports; do
  printf "%s\n" "$man_page" | grep -q -- "$option" || fail "man korvel-cli lacks $option"
done
# The guide with every picture it shows, and each example as source and HEX,
# under korvel-cli's own folder; its doc folder only links there.
source=$(cd "$(dirname "$0")/../.." && pwd)
share="$scratch/cli/usr/share/korvel"
cmp -s "$share/guide/index.html" "$source/doc/guide/index.html" || fail "korvel-cli lacks the guide"
for image in "$source"/doc/guide/images/*.png; do
  cmp -s "$share/guide/images/$(basename "$image")" "$image" || fail "korvel-cli lacks $(basename "$image")"
done
# Each example's source with its HEX file and its .cdb, and the teacher's sample lab
# folder (several programs, their .cdb and the expected output) whole.
for example in "$source"/examples/*/*.c "$source"/examples/*/*.cdb "$source"/examples/*/*.txt; do
  [ -f "$example" ] || continue
  file=${example#"$source"/examples/}
  cmp -s "$share/examples/$file" "$example" || fail "korvel-cli lacks examples/$file"
  case $file in
  *.c)
    for twin in hex cdb; do
      cmp -s "$share/examples/${file%.c}.$twin" "${example%.c}.$twin" || fail "korvel-cli lacks examples/${file%.c}.$twin"
    done
    ;;
  esac
done
[ "$(readlink "$scratch/cli/usr/share/doc/korvel-cli/guide")" = ../../korvel/guide ] ||
  fail "/usr/share/doc/korvel-cli/guide does not lead to the guide"
[ -f "$scratch/cli/usr/share/doc/korvel-cli/guide/index.html" ] || fail "the guide's link is broken"
entry="$scratch/window/usr/share/applications/korvel.desktop"
desktop-file-validate "$entry" || fail "desktop entry refused"
# The virtual board one click away, for whoever has no board at hand: the
# entry's action starts the window with it, the entry itself without.
section() { sed -n "/^\[$1\]\$/,/^\[/{/^$2=/s/^[^=]*=//p}" "$entry"; }
[ "$(section 'Desktop Entry' Exec)" = korvel ] || fail "the desktop entry starts: $(section 'Desktop Entry' Exec)"
case ";$(section 'Desktop Entry' Actions)" in *";simulator;"*) ;; *) fail "the desktop entry offers no virtual board" ;; esac
[ "$(section 'Desktop Action simulator' Exec)" = "korvel --simulator" ] ||
  fail "the virtual board's action starts: $(section 'Desktop Action simulator' Exec)"
[ "$(section 'Desktop Action simulator' 'Name\[ru\]')" = "Korvel — виртуальный стенд" ] ||
  fail "the virtual board's action is called: $(section 'Desktop Action simulator' 'Name\[ru\]')"

# A headless bench takes korvel-cli without any of Qt: it reaches serial
# ports through the system's own calls and links only the C and C++ runtimes.
depends=$(dpkg-deb -f "$cli" Depends)
case "$depends" in *libc6*) ;; *) fail "korvel-cli does not depend on libc6: $depends" ;; esac
case "$depends" in *qt6*) fail "korvel-cli pulls in Qt: $depends" ;; esac
depends=$(dpkg-deb -f "$window" Depends)
for package in "korvel-cli (= 2.0-1)" libqt6widgets6 qt6-qpa-plugins; do
  case "$depends" in *"$package"*) ;; *) fail "korvel does not depend on $package: $depends" ;; esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the packages are not installed"
  exit $status
fi
export DEBIAN_FRONTEND=noninteractive
installed=yes
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$cli" "$window" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; fail "apt-get install failed"; exit 1; }
version=$(/usr/bin/korvel-cli --version | head -n 1)
[ "$version" = "korvel-cli 2.0" ] || fail "korvel-cli --version: $version"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/korvel --version | head -n 1)
[ "$version" = "korvel 2.0" ] || fail "korvel --version without a display: $version"
for page in korvel-cli korvel; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >"$scratch/$page.txt")
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  grep -q 'ИМЯ' "$scratch/$page.txt" || fail "man -l $page shows no Russian page"
done
# Completion of a command name through the installed script.
completed=$(bash -c '. /usr/share/bash-completion/bash_completion
  . /usr/share/bash-completion/completions/korvel-cli
  COMP_WORDS=(korvel-cli fl); COMP_CWORD=1; COMP_LINE="korvel-cli fl"; COMP_POINT=${#COMP_LINE}
  _korvel_cli korvel-cli fl korvel-cli; echo "${COMPREPLY[*]}"')
[ "$completed" = "flash" ] || fail "completion of 'korvel-cli fl': $completed"

apt-get remove -y -qq -o DPkg::Lock::Timeout=300 korvel korvel-cli >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; fail "apt-get remove failed"; }
installed=
for file in /usr/bin/korvel-cli /usr/bin/korvel /usr/lib/udev/rules.d/70-korvel-ft232r.rules; do
  [ -e "$file" ] && fail "left behind after removal: $file"
done
exit $status
