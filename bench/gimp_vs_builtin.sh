#!/usr/bin/env bash
# Times plug-in-tarnvik-blue against GIMP's bundled plug-in-max-rgb and gimp-drawable-colorize-hsl
# side by side in one headless GIMP batch on the same 6000 x 4000 photo: median of RUNS, and
# each plug-in's peak memory (its own process, measured by /usr/bin/time around it).
# Usage: gimp_vs_builtin.sh BUILD_DIR [WORK_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/photo_setup.sh" "$@"
system_plugins=$(pkg-config --variable=gimplibdir gimp-2.0)/plug-ins

# A private GIMP, made by GIMP itself, whose plug-in path holds every system plug-in as it is,
# except that the two plug-ins compared start under /usr/bin/time.
gimp_env=(env HOME="$work/home" GIMP2_DIRECTORY="$work/profile" XDG_CONFIG_HOME="$work/home/config"
  XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data")
run_gimp() {  # SCRIPT-FU...
  local batch=()
  for command in "$@"; do batch+=(-b "$command"); done
  "${gimp_env[@]}" gimp-console-2.10 -i -d -f "${batch[@]}" -b '(gimp-quit 0)' </dev/null 2>&1
}
rm -rf "$work/home" "$work/profile" "$work/plug-ins" "$work/real"
mkdir -p "$work/home" "$work/plug-ins"
run_gimp >/dev/null
for component in gimp gimp-module; do cmake --install "$build" --component $component --prefix "$work/real" >/dev/null; done
wrap() {  # NAME REAL-BINARY
  mkdir -p "$work/plug-ins/$1"
  printf '#!/bin/sh\nexec /usr/bin/time -a -o "%s" -f "%s %%M" "%s" "$@"\n' "$work/memory.txt" "$1" "$2" >"$work/plug-ins/$1/$1"
  chmod +x "$work/plug-ins/$1/$1"
}
for plugin in "$system_plugins"/*; do
  [ "$(basename "$plugin")" = max-rgb ] || ln -s "$plugin" "$work/plug-ins/"
done
wrap max-rgb "$system_plugins/max-rgb/max-rgb"
wrap tarnvik-blue "$work/real/tarnvik-blue/tarnvik-blue"
echo "(plug-in-path \"$work/plug-ins\")" >>"$work/profile/gimprc"
run_gimp >/dev/null  # registers the plug-ins
rm -f "$work/memory.txt"

script="
(define (now) (let ((t (gettimeofday))) (+ (car t) (/ (cadr t) 1000000.0))))
(define (timed name procedure image)
  (let* ((copy (car (gimp-image-duplicate image)))
         (drawable (car (gimp-image-get-active-drawable copy)))
         (start (now)))
    (procedure copy drawable)
    (gimp-message (string-append \"bench: \" name \" \" (number->string (- (now) start))))
    (gimp-image-delete copy)))
(let ((image (car (file-png-load RUN-NONINTERACTIVE \"$photo\" \"$photo\"))))
  (gimp-image-undo-disable image)
  (let loop ((run 0))
    (when (< run $runs)
      (timed \"tarnvik-blue\" (lambda (i d) (plug-in-tarnvik-blue RUN-NONINTERACTIVE i d)) image)
      (timed \"max-rgb\" (lambda (i d) (plug-in-max-rgb RUN-NONINTERACTIVE i d 1)) image)
      (timed \"colorize-hsl\" (lambda (i d) (gimp-drawable-colorize-hsl d 210 50 0)) image)
      (loop (+ run 1)))))"
output=$(run_gimp "$script")
printf "%s\n" "$output" >"$work/gimp.log"
grep -q 'bench: colorize-hsl' <<<"$output" || { echo "$output" >&2; echo "error: the GIMP batch failed" >&2; exit 1; }

median() { grep "bench: $1 " <<<"$output" | awk '{ print $NF }' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak() { awk -v name="$1" '$1 == name && $2 > m { m = $2 } END { printf "%d", m / 1024 }' "$work/memory.txt"; }
tarnvik=$(median tarnvik-blue) maxrgb=$(median max-rgb) colorize=$(median colorize-hsl)
echo "$(vipsheader "$photo"), $runs runs each in one GIMP batch, median seconds and peak MB:"
printf '%-30s %8s %8s\n' procedure seconds "peak MB"
printf '%-30s %8.3f %8s\n' plug-in-tarnvik-blue "$tarnvik" "$(peak tarnvik-blue)"
printf '%-30s %8.3f %8s\n' plug-in-max-rgb "$maxrgb" "$(peak max-rgb)"
printf '%-30s %8.3f %8s\n' gimp-drawable-colorize-hsl "$colorize" "(core)"
echo "tarnvik-blue / max-rgb: $(ratio "$tarnvik" "$maxrgb") in time, $(ratio "$(peak tarnvik-blue)" "$(peak max-rgb)") in memory"
