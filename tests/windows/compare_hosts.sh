#!/bin/sh
# tarnvik.exe under Wine must write the same bytes as the native tarnvik for the same inputs.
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
for input in "$@"; do
  name=$(basename "$input")
  for extension in png bmp; do
    "$native" "$input" "$work/native-$name.$extension"
    "$runner" "$prefix" "$exe" "$input" "$work/windows-$name.$extension"
    if cmp -s "$work/native-$name.$extension" "$work/windows-$name.$extension"; then
      passed=$((passed + 1))
    else
      echo "differs: $name as .$extension" >&2
      failed=$((failed + 1))
    fi
  done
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
