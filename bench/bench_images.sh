#!/usr/bin/env bash
# The three 4096 x 4096 RGB images the speed benches share, as raw bytes in FOLDER (made on
# first use): photo.rgb, a crop of the 24-megapixel coffee photo (python3-skimage's coffee.png,
# taken without installing the package, upscaled to 6144 x 4096, the middle 4096 columns);
# noise.rgb, random bytes; all-colours.rgb, each 24-bit colour once, in order.
# A photo's neighbouring pixels are alike, noise's are not: code that branches on the bytes
# runs at very different speeds on the two, so every figure is given on all three.
# Usage: bench_images.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
cd "$folder"
if [ ! -f photo.rgb ]; then
  rm -rf skimage && mkdir skimage
  (cd skimage && apt-get download python3-skimage >/dev/null 2>&1 && dpkg -x python3-skimage_*.deb .)
  vips resize "$(find skimage -name coffee.png | head -1)" photo-wide.v 10.24
  vips crop photo-wide.v photo.v 1024 0 4096 4096
  vips rawsave photo.v photo.rgb.part
  mv photo.rgb.part photo.rgb
  rm -rf skimage photo-wide.v photo.v
fi
/usr/bin/python3 - <<'PY'
import os
import numpy as np
side = 4096
if not os.path.exists("noise.rgb"):
    np.random.default_rng(1).integers(0, 256, side * side * 3, np.uint8).tofile("noise.rgb")
if not os.path.exists("all-colours.rgb"):
    colour = np.arange(side * side, dtype=np.uint32)
    np.stack([colour >> 16, (colour >> 8) & 255, colour & 255], axis=1).astype(np.uint8).tofile("all-colours.rgb")
PY
for name in photo noise all-colours; do
  [ "$(stat -c %s $name.rgb)" = $((4096 * 4096 * 3)) ] || { echo "$folder/$name.rgb: not 4096 x 4096 RGB" >&2; exit 1; }
done
