#!/usr/bin/env bash
# Times the GEGL operation tarnvik:blue against GEGL's own gegl:invert-gamma through the gegl
# command on the same 6000 x 4000 photo (PNG in, PNG out): median of RUNS, peak memory, ratios.
# Usage: gegl_vs_builtin.sh BUILD_DIR [WORK_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/photo_setup.sh" "$@"
cd "$work"
rm -rf gegl-data
for component in gegl gegl-module; do cmake --install "$build" --component $component --prefix gegl-data/gegl-0.4/plug-ins >/dev/null; done
export XDG_DATA_HOME=$work/gegl-data
unset GEGL_PATH

read -r t_time t_mem < <(measure gegl "$photo" -o out-tarnvik.png -- tarnvik:blue)
read -r i_time i_mem < <(measure gegl "$photo" -o out-invert.png -- gegl:invert-gamma)
echo "$(vipsheader "$photo"), gegl PNG to PNG, $runs runs each, median seconds and peak MB:"
printf '%-20s %8s %8s\n' operation seconds "peak MB"
printf '%-20s %8s %8d\n' tarnvik:blue "$t_time" $((t_mem / 1024))
printf '%-20s %8s %8d\n' gegl:invert-gamma "$i_time" $((i_mem / 1024))
echo "tarnvik:blue / invert-gamma: $(ratio "$t_time" "$i_time") in time, $(ratio "$t_mem" "$i_mem") in memory"
