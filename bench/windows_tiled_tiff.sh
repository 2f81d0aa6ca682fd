#!/bin/bash
# tarnvik.exe under Wine on large TIFFs whose decoder reads blocks taller than the usual 4 MB
# strip: tiles of 4096 x 4096 (under budgets that fit a tile row, half of one and an eighth),
# and, for contrast, strips of 4096 rows, which span the width and are decoded once whatever the
# strip read; and one strip of 1.2 GB, past the default budget. Seconds and peak KB for each,
# into PNG.
# With a second tarnvik.exe (an older build, say), its figures beside them; runs past 600 s are
# stopped (status 124 in the figures).
# Usage: windows_tiled_tiff.sh WINE_RUNNER WINE_PREFIX TARNVIK_EXE [OTHER_TARNVIK_EXE]
set -euo pipefail
runner=$1 prefix=$2 exe=$3 other=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tarnvik-tiled-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
runs=1
. "$here/measure.sh"

# Prints the figures of each build for one input and options.
both() {
  local line="$(measure timeout 600 "$runner" "$prefix" "$exe" "$@" out.png)"
  [ -n "$other" ] && line="$line (other: $(measure timeout 600 "$runner" "$prefix" "$other" "$@" out.png))"
  echo "$line"
}

echo "TIFF into PNG under Wine: seconds, peak KB"
for side in 12288 30000; do
  vips black "tiled.tif[tile,tile-width=4096,tile-height=4096,compression=deflate]" "$side" "$side" --bands 3
  echo "  $side x $side in 4096 x 4096 tiles: $(both tiled.tif)"
done
echo "  the same, --max-memory 256M (strips of half a tile row): $(both --max-memory 256M tiled.tif)"
echo "  the same, --max-memory 128M (strips of an eighth): $(both --max-memory 128M tiled.tif)"
vips black plain.tif 12288 12288 --bands 3
tiffcp -s -r 4096 -c zip plain.tif striped.tif
echo "  12288 x 12288 in strips of 4096 rows: $(both striped.tif)"
vips black plain.tif 20000 20000 --bands 3
tiffcp -m 0 -s -r 20000 -c zip plain.tif one-strip.tif
echo "  20000 x 20000 in one strip, 1.2 GB decoded (refused): $(both one-strip.tif)"
