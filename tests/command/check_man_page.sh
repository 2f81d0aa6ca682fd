#!/usr/bin/env bash
# The man page against the command: the same options as --help shows, and every line of its
# EXAMPLES run as printed, in a folder with the files they name.
# Usage: check_man_page.sh COMMAND MAN_PAGE FIXTURE_PNG
set -euo pipefail
command=$(realpath "$1")
page=$(realpath "$2")
fixture=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_man_page: $*" >&2; exit 1; }

rendered=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
options() { grep -oE -- '(--[a-z][a-z-]+|(^|[[:space:]])-[a-z],)' | tr -d ' ,' | LC_ALL=C sort -u; }
in_help=$("$command" --help | options)
in_page=$(options <<<"$rendered")
[ "$in_help" = "$in_page" ] ||
  fail "the options of --help and of the man page differ: $(diff <(echo "$in_help") <(echo "$in_page") | grep '^[<>]' | tr '\n' ' ')"

# The files the examples name: a photo, a scan of two pages, PNGs, a folder of photos.
cd "$work"
vips flatten "$fixture" photo.jpg
vips copy "$fixture" page.tif
tiffcp page.tif page.tif scan.tif
cp "$fixture" a.png
cp "$fixture" b.png
mkdir -p photos/2024
cp "$fixture" photos/top.png
cp "$fixture" photos/2024/deep.png
gzip -c a.png >scan.png.gz
mapfile -t examples < <(sed -n '/^EXAMPLES/,/^SEE ALSO/p' <<<"$rendered" | sed '1d;$d' | sed 's/^ *//' | grep -v '^$')
[ ${#examples[@]} -ge 5 ] || fail "the man page shows ${#examples[@]} examples"
for example in "${examples[@]}"; do
  [[ $example == tarnvik* || $example == *"| tarnvik"* ]] || fail "not an example of the command: $example"
  output=$(PATH="$(dirname "$command"):$PATH" bash -c "$example" 2>&1) || fail "'$example' failed: $output"
done
for file in photo-blue.jpg scan-blue.jpg page2-blue.png blue/a.webp blue/b.webp blue-photos/top.png \
            blue-photos/2024/deep.png; do
  [ -s "$file" ] || fail "the examples wrote no $file"
done
echo "check_man_page: the man page matches --help, and its ${#examples[@]} examples ran"
