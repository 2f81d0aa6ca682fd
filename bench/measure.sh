# Shell functions the side-by-side bench scripts share (sourced, not run): timing a command over
# several runs with its peak memory, and ratios.

# Prints "seconds kilobytes": the median wall time of $runs runs of the command and the largest
# peak RSS.
measure() {
  local times=() peak=0 line
  for _ in $(seq "$runs"); do
    /usr/bin/time -o measure.txt -f '%e %M' "$@" >/dev/null 2>&1
    line=$(tail -1 measure.txt)
    times+=("${line% *}")
    [ "${line#* }" -gt "$peak" ] && peak=${line#* }
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")" "$peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
