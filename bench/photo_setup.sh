# Sourced by the GIMP and GEGL bench scripts with their arguments, BUILD_DIR [WORK_DIR] [RUNS]:
# sets build, work, runs and photo, a 6000 x 4000 photograph made on first use (a photo from
# Debian's python3-skimage, taken without installing it, upscaled), and the timing helpers.
build=$(cd "$1" && pwd)
work=${2:-${TMPDIR:-/tmp}/tarnvik-gimp-bench}
runs=${3:-3}
source "$(dirname "${BASH_SOURCE[0]}")/measure.sh"
mkdir -p "$work"
photo=$work/photo.png
if [ ! -f "$photo" ]; then
  rm -rf "$work/skimage" && mkdir "$work/skimage"
  (cd "$work/skimage" && apt-get download python3-skimage >/dev/null 2>&1 && dpkg -x python3-skimage_*.deb .)
  vips resize "$(find "$work/skimage" -name coffee.png | head -1)" "$photo" 10  # 600 x 400, a cup of coffee
  rm -rf "$work/skimage"
fi
