#!/bin/sh
# The 64-bit tarnvik.exe on an image the 32-bit one has no room for: a 15000 x 15000 JPEG to BMP
# and to TIFF with --max-memory 4G (Wine's encoders hold the whole output, its JPEG decoder the
# whole input: about 1.3 GB), each pixel the same as the native tarnvik's.
# Usage: check_windows_large.sh NATIVE_TARNVIK WINE_RUNNER WINE_PREFIX TARNVIK_EXE WORK_DIR
set -u
native=$1 runner=$2 prefix=$3 exe=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
. "$here/host_checks.sh"
cd "$work"
side=15000

# A photo-like picture, enlarged: smooth colour everywhere, and a JPEG of a few megabytes.
"$here/../../bench/photo_like_image.sh" 1500 1500 small.v && vips resize small.v big.jpg[Q=90] 10 && rm small.v
"$native" big.jpg native.tif && vips rawsave native.tif native.raw && rm native.tif

# The program's own strip size: the checks' small strips would only make this slow.
large() { "$runner" "$prefix" "$exe" --max-memory 4G "$@"; }

status=0
large big.jpg big.tif 2> tif.err || status=$?
same=1
if [ "$status" -eq 0 ]; then
  mkfifo got.fifo  # the decoded TIFF, compared as it is written
  vips rawsave big.tif got.fifo &
  cmp native.raw got.fifo
  same=$?
  wait
fi
check "$side x $side JPEG to TIFF (status $status)" "$same"
rm -f big.tif got.fifo

status=0
large big.jpg big.bmp 2> bmp.err || status=$?
# BMP rows are blue, green, red, and bottom-up unless the height is negative.
[ "$status" -eq 0 ] && /usr/bin/python3 - big.bmp native.raw "$side" "$side" <<'PY'
import struct, sys
bmp, raw, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with open(bmp, 'rb') as b, open(raw, 'rb') as r:
    head = b.read(54)
    offset, = struct.unpack_from('<I', head, 10)
    w, h = struct.unpack_from('<ii', head, 18)
    if (w, abs(h)) != (width, height):
        sys.exit('the BMP is %d x %d' % (w, h))
    stride = (width * 3 + 3) // 4 * 4
    for y in range(height):
        b.seek(offset + (y if h < 0 else height - 1 - y) * stride)
        bgr, rgb = b.read(width * 3), r.read(width * 3)
        if bgr[2::3] != rgb[0::3] or bgr[1::3] != rgb[1::3] or bgr[0::3] != rgb[2::3]:
            sys.exit('row %d differs from the native tarnvik' % y)
PY
check "$side x $side JPEG to BMP (status $status)" $?
rm -f big.bmp native.raw
finish
