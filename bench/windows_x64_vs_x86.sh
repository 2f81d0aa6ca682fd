#!/usr/bin/env bash
# The 64-bit tarnvik.exe against the 32-bit one under Wine, side by side in one run: 200 JPEGs
# of 640 x 480 to PNG (median time and peak memory of RUNS runs each, taking turns), then a
# 15000 x 15000 JPEG to BMP with --max-memory 4G (time and peak memory of one run each).
# Usage: windows_x64_vs_x86.sh WINE_RUNNER X64_EXE X64_PREFIX X86_EXE X86_PREFIX [WORK_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=$(realpath "$1")
x64=$(realpath "$2") x64_prefix=$(realpath -m "$3")
x86=$(realpath "$4") x86_prefix=$(realpath -m "$5")
work=${6:-${TMPDIR:-/tmp}/tarnvik-windows-bench}
runs=${7:-3}
source "$here/measure.sh"  # for ratio
mkdir -p "$work"
cd "$work"
"$here/small_jpegs.sh" .
"$runner" "$x64_prefix" && "$runner" "$x86_prefix"

# Runs the two commands RUNS times, taking turns, and prints for each "seconds cpu kilobytes":
# the median wall time, the median processor time (user and system: on a shared machine the
# wall time of a job that uses every core swings with the neighbours' load, its work does not)
# and the largest peak resident size.
side_by_side() {  # the arguments after the program, for both
  local walls64=() walls86=() cpus64=() cpus86=() peak64=0 peak86=0 line
  for _ in $(seq "$runs"); do
    for arch in x64 x86; do
      rm -rf "out-$arch"
      if [ "$arch" = x64 ]; then
        /usr/bin/time -o time.txt -f '%e %U %S %M' "$runner" "$x64_prefix" "$x64" "$@" "out-$arch" >/dev/null 2>&1
      else
        /usr/bin/time -o time.txt -f '%e %U %S %M' "$runner" "$x86_prefix" "$x86" "$@" "out-$arch" >/dev/null 2>&1
      fi
      read -r wall user system peak < <(tail -1 time.txt)
      cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
      if [ "$arch" = x64 ]; then
        walls64+=("$wall") cpus64+=("$cpu")
        [ "$peak" -gt "$peak64" ] && peak64=$peak
      else
        walls86+=("$wall") cpus86+=("$cpu")
        [ "$peak" -gt "$peak86" ] && peak86=$peak
      fi
    done
  done
  echo "$(median "${walls64[@]}") $(median "${cpus64[@]}") $peak64 $(median "${walls86[@]}") $(median "${cpus86[@]}") $peak86"
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

mb() { echo $(($1 / 1024)); }
echo "Under Wine; medians of $runs runs taking turns; CPU: user and system seconds; MB: peak resident size (GNU time)"
printf '%-44s %7s %7s %7s %7s %7s %7s %8s %8s\n' job "x64 s" "x64 CPU" "x64 MB" "x86 s" "x86 CPU" "x86 MB" \
  "x86/x64" "CPU x86/x64"
row() {
  printf '%-44s %7s %7s %7s %7s %7s %7s %8s %8s\n' "$1" "$2" "$3" "$(mb "$4")" "$5" "$6" "$(mb "$7")" \
    "$(ratio "$5" "$2")" "$(ratio "$6" "$3")"
}

read -r -a figures < <(side_by_side jpegs --format png --out-dir)
row "200 JPEGs of 640 x 480 to PNG" "${figures[@]}"

if [ ! -f huge.jpg ]; then
  "$here/photo_like_image.sh" 1500 1500 huge-small.v && vips resize huge-small.v huge.jpg[Q=90] 10 && rm huge-small.v
fi
read -r -a figures < <(runs=1 side_by_side --max-memory 4G huge.jpg --format bmp --out-dir)
row "15000 x 15000 JPEG to BMP, --max-memory 4G" "${figures[@]}"
for arch in x64 x86; do [ -f "out-$arch/huge.bmp" ] || echo "the $arch program wrote no BMP"; done
cmp -s out-x64/huge.bmp out-x86/huge.bmp && echo "the two BMPs are the same bytes"
rm -rf out-x64 out-x86
