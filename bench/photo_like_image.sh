#!/usr/bin/env bash
# Makes the benchmarks' photo-like image: smooth noise in three independent channels over a
# gradient, which compresses like a photo, not like a flat test card, and has colour everywhere.
# Usage: photo_like_image.sh WIDTH HEIGHT OUTPUT.v   (in the current folder; nothing if it exists)
set -euo pipefail
w=$1 h=$2 out=$3
[ -f "$out" ] && exit 0
for band in 1 2 3; do
  vips gaussnoise "noise$band.v" "$w" "$h" --sigma 60 --mean 128 --seed "$band"
  vips gaussblur "noise$band.v" "blur$band.v" 3
done
vips bandjoin "blur1.v blur2.v blur3.v" joined.v
vips cast joined.v "$out" uchar
rm -f noise?.v blur?.v joined.v
