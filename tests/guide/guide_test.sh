#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The committed user's guide is what scripts/build-guide.sh makes from its
# source now, every picture it shows is there with alt text and a caption,
# every link inside it leads somewhere, and it needs no script.
# Usage: guide_test.sh SOURCE-DIR [PATH-TO-korvel_causes_html]
set -u
root=$1
tool=${2:-}
guide="$root/doc/guide"
page="$guide/index.html"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

bash "$root/scripts/build-guide.sh" --output "$work/index.html" $tool || fail "build-guide.sh failed"
cmp -s "$work/index.html" "$page" ||
  fail "doc/guide/index.html is not what scripts/build-guide.sh ${tool:+$tool }makes now: run it and commit the page"

# XPath over the page parsed as HTML; prints one value a line.
query() { xmllint --html --xpath "$1" "$page" 2>/dev/null; }

[ "$(query 'count(//img)')" -ge 1 ] || fail "the guide shows no pictures"
for src in $(query '//img/@src' | sed 's/^ *src="\([^"]*\)"$/\1/'); do
  [ -f "$guide/$src" ] || fail "picture $src is missing"
done
[ "$(query 'count(//img[not(@alt) or normalize-space(@alt)=""])')" = 0 ] || fail "a picture has no alt text"
[ "$(query 'count(//img[not(ancestor::figure[figcaption[normalize-space()!=""]])])')" = 0 ] ||
  fail "a picture is not in a figure with a caption"
# Every picture beside the page is shown: nothing stale is installed.
for file in "$guide"/images/*; do
  [ -e "$file" ] || continue
  name="images/$(basename "$file")"
  [ "$(query "count(//img[@src='$name'])")" -ge 1 ] || fail "$name is not shown by the guide"
done

for target in $(query '//a/@href' | sed 's/^ *href="\([^"]*\)"$/\1/'); do
  case $target in
  \#*) [ "$(query "count(//*[@id='${target#\#}'])")" = 1 ] || fail "link $target leads nowhere" ;;
  *) fail "link $target leaves the page (the page is read from three places; name paths in text)" ;;
  esac
done

[ "$(query 'count(//script|//*[@*[starts-with(name(), "on")]])')" = 0 ] || fail "the guide has a script"
if grep -qi 'javascript:' "$page"; then fail "the guide has a javascript: link"; fi
grep -q '<!--@CAUSES-BEGIN@-->' "$page" || fail "the table of causes is not in the page"

exit $failed
