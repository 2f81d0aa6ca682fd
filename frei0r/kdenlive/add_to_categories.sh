#!/bin/sh
# Writes Kdenlive's effect categories file ORIGINAL to OUTPUT with frei0r.tarnvik_blue in the
# group "Color and Image correction". Kdenlive reads one categories file only (the user's, else
# the system's), so the package and the user install each write a copy of kdenlive-data's.
# A file that already names the effect, or has no such group, is copied as it is.
# Usage: add_to_categories.sh ORIGINAL OUTPUT
set -e
if grep -q '[",]frei0r\.tarnvik_blue[",]' "$1"; then
  cp "$1" "$2.new"
else
  sed -z 's|<group list="\([^"]*\)">\(\s*<text>Color and Image correction</text>\)|<group list="frei0r.tarnvik_blue,\1">\2|' \
    "$1" >"$2.new"
fi
chmod 644 "$2.new"
mv "$2.new" "$2"
