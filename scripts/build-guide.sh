#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Assembles the user's guide: doc/guide/guide.html.in -> doc/guide/index.html
# (committed, installed as it is). The marker line <!--@CAUSES@--> becomes the
# table of cause lines that the program korvel_causes_html prints, between
# two comment lines that keep it. Without the program (not given, or not
# built), the table of the last assembled page is kept, or, the first time,
# a placeholder says it is missing.
#   bash scripts/build-guide.sh [--output FILE] [PATH-TO-korvel_causes_html]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_page="$root/doc/guide/guide.html.in"
page="$root/doc/guide/index.html"
output="$page"
if [[ ${1:-} == --output ]]; then
  output=$2
  shift 2
fi
tool=${1:-}

begin='<!--@CAUSES-BEGIN@-->'
end='<!--@CAUSES-END@-->'
causes=$(mktemp)
trap 'rm -f "$causes"' EXIT

if [[ -n $tool && -x $tool ]]; then
  "$tool" >"$causes"
elif [[ -f $page ]] && grep -qxF "$begin" "$page"; then
  sed -n "\\|^$begin\$|,\\|^$end\$|p" "$page" | sed '1d;$d' >"$causes"
else
  echo '<p class="note">Таблица причин ещё не собрана.</p>' >"$causes"
fi
[[ -s $causes ]] || { echo "build-guide: the table of causes is empty" >&2; exit 1; }

grep -qxF '<!--@CAUSES@-->' "$source_page" || { echo "build-guide: no <!--@CAUSES@--> line in $source_page" >&2; exit 1; }
{
  sed -n '1,/^<!--@CAUSES@-->$/p' "$source_page" | sed '$d'
  echo "$begin"
  cat "$causes"
  echo "$end"
  sed -n '/^<!--@CAUSES@-->$/,$p' "$source_page" | sed '1d'
} >"$output.tmp"
mv "$output.tmp" "$output"
