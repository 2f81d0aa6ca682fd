#!/usr/bin/env bash
# The Windows release zip as tools/make_dist.sh packs it, from stand-in builds: both builds'
# files, the headers, the LICENSE, and a README whose every relative link names a file in the zip.
# Usage: check_windows_zip.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_windows_zip: $*" >&2; exit 1; }
for build in x86 x64; do
  mkdir -p "$work/$build"
  echo "$build dll" >"$work/$build/Tarnvik.dll"
  echo "$build exe" >"$work/$build/tarnvik.exe"
done
archive=$("$source_dir/tools/make_dist.sh" "$work/x86" "$work/x64" 9.9 "$work/out")
[ "$archive" = "$work/out/Tarnvik-9.9-windows.zip" ] || fail "the archive is $archive"
(cd "$work" && unzip -q "$archive")
top="$work/Tarnvik-9.9-windows"
for file in x86/Tarnvik.dll x86/tarnvik.exe x64/Tarnvik.dll x64/tarnvik.exe include/tarnvik/filter_interface.h \
            include/tarnvik/filter_slots.h include/tarnvik/filter_rows.h docs/windows.md docs/hosts.md README.md LICENSE; do
  [ -f "$top/$file" ] || fail "the zip has no $file"
done
cmp -s "$top/LICENSE" "$source_dir/LICENSE" || fail "the zip's LICENSE is not the project's"
[ "$(cat "$top/x64/Tarnvik.dll")" = "x64 dll" ] || fail "x64/ holds another build's DLL"
# Every link of the README that is no web address names a file inside the zip.
links=$(grep -o '](\([^)]*\))' "$top/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*://' || true)
[ -n "$links" ] || fail "the README links nothing"
while read -r link; do
  [ -e "$top/${link%%#*}" ] || fail "the README links $link, which is not in the zip"
done <<<"$links"
echo "check_windows_zip: the zip holds both builds, the headers, the LICENSE and a README whose links resolve"
