#!/usr/bin/env bash
# Times the ImageMagick filter module `-process tarnvik` against ImageMagick's own `-modulate`
# (a hue turn, the nearest built-in operation) and against no operation, in Debian's convert on
# the same 6000 x 4000 photo, read and written as MIFF so that coding costs little: median of
# RUNS, peak memory, ratios. Usage: magick_vs_builtin.sh BUILD_DIR [WORK_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/photo_setup.sh" "$@"
cd "$work"
convert-im6.q16 "$photo" photo.miff
export MAGICK_CODER_FILTER_PATH=$build/imagemagick/filters
unset TARNVIK_MODULE

read -r t_time t_mem < <(measure convert-im6.q16 photo.miff -process tarnvik out.miff)
read -r m_time m_mem < <(measure convert-im6.q16 photo.miff -modulate 100,100,150 out.miff)
read -r c_time c_mem < <(measure convert-im6.q16 photo.miff out.miff)
echo "$(vipsheader "$photo"), convert MIFF to MIFF, $runs runs each, median seconds and peak MB:"
printf '%-24s %8s %8s\n' operation seconds "peak MB"
printf '%-24s %8s %8d\n' "-process tarnvik" "$t_time" $((t_mem / 1024))
printf '%-24s %8s %8d\n' "-modulate 100,100,150" "$m_time" $((m_mem / 1024))
printf '%-24s %8s %8d\n' "(no operation)" "$c_time" $((c_mem / 1024))
echo "-process tarnvik / -modulate: $(ratio "$t_time" "$m_time") in time, $(ratio "$t_mem" "$m_mem") in memory"
echo "-process tarnvik / no operation: $(ratio "$t_time" "$c_time") in time"
