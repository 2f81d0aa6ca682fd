#!/usr/bin/env bash
# Times ffmpeg with the frei0r plug-in against the same ffmpeg line without it, side by side in
# one run (4K test pattern, 300 frames, RGBA), with ffmpeg's own hue filter beside them and,
# when frei0r-plugins is installed, its trivial filter G (what any frei0r filter costs in ffmpeg).
# Usage: frei0r_vs_ffmpeg.sh PLUGIN_DIR [RUNS]   (PLUGIN_DIR holds tarnvik_blue.so and Tarnvik.so)
set -euo pipefail
export FREI0R_PATH=$1
runs=${2:-3}
[ -f "$FREI0R_PATH/tarnvik_blue.so" ] || { echo "no tarnvik_blue.so in $FREI0R_PATH" >&2; exit 1; }

chains=(format=rgba format=rgba,frei0r=tarnvik_blue format=rgba,hue=h=210)
[ -f /usr/lib/frei0r-1/G.so ] && chains+=(format=rgba,frei0r=G)

# The wall time of one ffmpeg run with the filter chain $1.
seconds() {
  { /usr/bin/time -f '%e' ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=3840x2160 \
      -frames:v 300 -vf "$1" -f null - ; } 2>&1 | tail -1
}

# The chains take turns, run after run, so that a change in the machine's load falls on all.
declare -A times
for _ in $(seq "$runs"); do
  for chain in "${chains[@]}"; do
    times[$chain]+="$(seconds "$chain") "
  done
done
median() { printf '%s\n' $1 | sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "ffmpeg -f lavfi -i testsrc2=size=3840x2160 -frames:v 300 -vf CHAIN -f null -, median of $runs runs ($(nproc) cores):"
base=$(median "${times[format=rgba]}")
printf '%-34s %6s s\n' "format=rgba (no filter)" "$base"
for chain in "${chains[@]:1}"; do
  seconds=$(median "${times[$chain]}")
  printf '%-34s %6s s   %s x the line without a filter\n' "$chain" "$seconds" "$(ratio "$seconds" "$base")"
done
echo "(goal for frei0r=tarnvik_blue: at most 1.3 x)"
