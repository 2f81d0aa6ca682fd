#!/usr/bin/env bash
# Makes the batch benchmarks' 200 JPEGs of 640 x 480 in DIR/jpegs: 50 crops at different places of
# each of four photographs from Debian's python3-skimage, taken out of the package without
# installing it. Nothing is made when they are there. Usage: small_jpegs.sh DIR
set -euo pipefail
cd "$1"
[ -f jpegs/199.jpg ] && exit 0
if [ ! -d skimage ]; then
  # A folder apt's own user may write to: apt-get download warns otherwise.
  mkdir -p deb && chmod 777 deb && (cd deb && apt-get download python3-skimage >/dev/null)
  dpkg -x deb/python3-skimage_*.deb deb/x
  mkdir skimage
  for name in hubble_deep_field.jpg retina.jpg motorcycle_left.png motorcycle_right.png; do
    cp "$(find deb/x -path '*skimage/data/*' -name "$name")" skimage/
  done
  rm -rf deb
fi
mkdir -p jpegs
i=0
for photo in skimage/*; do
  w=$(vipsheader -f width "$photo") h=$(vipsheader -f height "$photo")
  for k in $(seq 0 49); do
    vips crop "$photo" "jpegs/$i.jpg[Q=90]" $((k * 37 % (w - 639))) $((k * 53 % (h - 479))) 640 480
    i=$((i + 1))
  done
done
