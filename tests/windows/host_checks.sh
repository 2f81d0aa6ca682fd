# Shared by the checks of tarnvik.exe: counting results, running it under Wine, and comparing
# decoded pixels with libvips. Sourced after setting runner, prefix and exe.
passed=0 failed=0
check() {  # DESCRIPTION, then the outcome of the command before it
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else echo "FAILED: $1" >&2; failed=$((failed + 1)); fi
}
windows() { TARNVIK_STRIP_ROWS=${STRIP_ROWS:-7} "$runner" "$prefix" "$exe" "$@"; }
pixels() {  # FILE: its size, bands and raw samples, as one line of hex
  printf '%s %s %s ' "$(vipsheader -f width "$1")" "$(vipsheader -f height "$1")" "$(vipsheader -f bands "$1")"
  vips rawsave "$1" "$1.raw" && od -An -v -tx1 "$1.raw" | tr -d ' \n'
}
same_pixels() { [ "$(pixels "$1")" = "$(pixels "$2")" ]; }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
