#!/usr/bin/env bash
# Times the tarnvik command against `vips copy` on the same photo-like 24-megapixel image, side
# by side in one run: PNG, JPEG and TIFF in and out, wall time and peak memory, and the ratios.
# Usage: host_vs_vips.sh TARNVIK [WORK_DIR] [RUNS]   (HUGE=1 also runs a 20000 x 20000 PNG to JPEG)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tarnvik=$1
work=${2:-${TMPDIR:-/tmp}/tarnvik-host-bench}
runs=${3:-5}
source "$(dirname "$0")/measure.sh"
mkdir -p "$work"
cd "$work"

make_photo() { "$here/photo_like_image.sh" "$1" "$2" "$3.v"; }  # WIDTH HEIGHT NAME

make_photo 6000 4000 photo
for format in png jpg tif; do
  [ -f "photo.$format" ] || vips copy photo.v "photo.$format"
done

# Encoders take longer on some pixels than on others, and the recoloured image is not the
# original: "vips again" copies tarnvik's own output, the same work on the same pixels.
echo "24-megapixel photo-like image, $runs runs each, median time, peak memory:"
printf '%-9s %9s %8s %6s %11s %6s %11s %9s %6s\n' pair "tarnvik s" "vips s" ratio "vips again" ratio \
  "tarnvik MB" "vips MB" ratio
for format in png jpg tif; do
  read -r t_time t_mem < <(measure "$tarnvik" "photo.$format" "out-tarnvik.$format")
  read -r v_time v_mem < <(measure vips copy "photo.$format" "out-vips.$format")
  read -r a_time _ < <(measure vips copy "out-tarnvik.$format" "out-again.$format")
  printf '%-9s %9s %8s %6s %11s %6s %11d %9d %6s\n' "$format" "$t_time" "$v_time" "$(ratio "$t_time" "$v_time")" \
    "$a_time" "$(ratio "$t_time" "$a_time")" $((t_mem / 1024)) $((v_mem / 1024)) "$(ratio "$t_mem" "$v_mem")"
done

threads=$(nproc)
read -r one _ < <(measure "$tarnvik" --threads 1 photo.png out-one.png)
read -r many _ < <(measure "$tarnvik" --threads "$threads" photo.png out-many.png)
echo "PNG to PNG: --threads 1 ${one} s, --threads $threads ${many} s, ratio $(ratio "$many" "$one")"

if [ "${HUGE:-0}" = 1 ]; then
  [ -f huge.png ] || { make_photo 20000 20000 huge && vips copy huge.v huge.png && rm -f huge.v; }
  read -r h_time h_mem < <(runs=1 measure "$tarnvik" huge.png out-huge.jpg)
  echo "20000 x 20000 PNG to JPEG: ${h_time} s, peak $((h_mem / 1024)) MB"
fi
