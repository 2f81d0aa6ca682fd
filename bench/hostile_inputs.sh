#!/bin/bash
# How the slow hostile inputs scale, for figures rather than timed tests: a multipage TIFF of many
# small pages into PNG (one page written) and into TIFF (every page), ASCII PPM of growing sides,
# and a few bytes of ASCII PPM claiming 30000 x 30000; with tarnvik.exe, large tiled TIFF under Wine
# (windows_tiled_tiff.sh).
# Usage: hostile_inputs.sh TARNVIK [TARNVIK_EXE WINE_RUNNER WINE_PREFIX]
set -euo pipefail
tarnvik=$1 exe=${2:-} runner=${3:-} prefix=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tarnvik-hostile-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
runs=1
. "$here/measure.sh"

vips gaussnoise page.v 64 64 && vips cast page.v page8.v uchar
# One line per page count, for an output of one page (PNG) or of every page (TIFF).
pages_into() {
  for pages in 250 1000 4000 20000; do
    vips replicate page8.v tall.v 1 "$pages"
    vips copy tall.v pages.tif[page-height=64]
    echo "  $pages pages: $(measure timeout 600 "$tarnvik" pages.tif "$1")"
  done
}
echo "multipage TIFF of 64 x 64 pages into PNG: seconds, peak KB"
pages_into one.png
echo "the same into TIFF (every page written: a loader for each run of 32 pages)"
pages_into all.tif

echo "ASCII PPM into PNG: seconds, peak KB"
for side in 500 1000 2000; do
  vips gaussnoise n.v "$side" "$side" && vips cast n.v n8.v uchar && vips bandjoin "n8.v n8.v n8.v" rgb.v
  vips copy rgb.v ascii.ppm[ascii]
  echo "  $side x $side ($(stat -c %s ascii.ppm) bytes): $(measure timeout 600 "$tarnvik" ascii.ppm out.png)"
done
{ printf 'P3\n30000 30000\n255\n'; head -c 6000 /dev/zero | tr '\0' '7' | sed 's/7/7 /g'; } > claims.ppm
echo "  6 KB claiming 30000 x 30000 (fails): $(measure timeout 600 "$tarnvik" claims.ppm out.png)"

if [ -n "$exe" ]; then
  "$here/windows_tiled_tiff.sh" "$runner" "$prefix" "$exe"
fi
