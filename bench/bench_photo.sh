#!/usr/bin/env bash
# Prints the path of a 6000 x 4000 photograph for the GIMP and GEGL benchmarks, making it on the
# first call: a photo from Debian's python3-skimage (taken without installing it), upscaled.
# Usage: bench_photo.sh WORK_DIR
set -euo pipefail
work=$1
mkdir -p "$work"
cd "$work"
if [ ! -f photo.png ]; then
  rm -rf skimage && mkdir skimage
  (cd skimage && apt-get download python3-skimage >/dev/null && dpkg -x python3-skimage_*.deb .)
  vips resize "$(find skimage -name coffee.png | head -1)" photo.png 10 >&2  # 600 x 400, a cup of coffee
  rm -rf skimage
fi
echo "$work/photo.png"
