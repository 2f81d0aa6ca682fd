#!/bin/sh
# tarnvik.exe under Wine must write the same pixels as the native tarnvik for the same lossless
# inputs. The two use different encoders, so the files are compared as decoded by libvips.
# Usage: compare_hosts.sh NATIVE_TARNVIK WINE_RUNNER WINE_PREFIX TARNVIK_EXE WORK_DIR FIXTURE...
set -eu
native=$1 runner=$2 prefix=$3 exe=$4 work=$5
shift 5
if [ ! -x "$native" ]; then
  echo "the native tarnvik ($native) is missing: build the native preset first (make test does)" >&2
  exit 1
fi
rm -rf "$work" && mkdir -p "$work"
"$native" --demo "$work/demo" >/dev/null
set -- "$work/demo/chart.png" "$@"
passed=0 failed=0
pixels() {  # FILE: its size, bands and raw samples, as one line of hex
  printf '%s %s %s ' "$(vipsheader -f width "$1")" "$(vipsheader -f height "$1")" "$(vipsheader -f bands "$1")"
  vips rawsave "$1" "$1.raw" && od -An -v -tx1 "$1.raw" | tr -d ' \n'
}
for input in "$@"; do
  name=$(basename "$input")
  "$native" "$input" "$work/native-$name.png"
  "$runner" "$prefix" "$exe" "$input" "$work/windows-$name.png"
  if [ "$(pixels "$work/native-$name.png")" = "$(pixels "$work/windows-$name.png")" ]; then
    passed=$((passed + 1))
  else
    echo "differs: $name" >&2
    failed=$((failed + 1))
  fi
done
info=$("$runner" "$prefix" "$exe" --info)
if printf '%s\n' "$info" | grep -q 'filter id: BLUE (0x45554C42)' && printf '%s\n' "$info" | grep -q 'id list: BLUE'; then
  passed=$((passed + 1))
else
  printf 'tarnvik.exe --info said: %s\n' "$info" >&2
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
