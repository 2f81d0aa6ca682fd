#!/usr/bin/env bash
# Times tarnvik's batches against `xargs -P<cores> vips copy` on the same files, side by side in
# one run: 200 JPEGs cut from photographs (to PNG and to JPEG), the default against --jobs 1
# --threads 1 on them and on one 24-megapixel image, and the peak memory of 100 against 10,000
# small files. (bench/host_vs_vips.sh times the 24-megapixel image against `vips copy`.)
# Usage: batch_vs_xargs.sh TARNVIK [WORK_DIR] [RUNS] [TARNVIK_EXE WINE_RUNNER WINE_PREFIX]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tarnvik=$(realpath "$1")
work=${2:-${TMPDIR:-/tmp}/tarnvik-batch-bench}
runs=${3:-3}
exe=${4:+$(realpath "$4")} runner=${5:+$(realpath "$5")} prefix=${6:+$(realpath -m "$6")}
cores=$(nproc)
mkdir -p "$work"
cd "$work"

# Prints "seconds kilobytes kilobytes": the median wall time of RUNS runs of the command, the
# largest peak resident size of one process (GNU time) and the largest sum over the process and
# all its descendants at once, in proportional set size so that shared library pages count once
# (sampled every 20 ms: GNU time sees one process only, and both tarnvik's workers and xargs'
# vips processes are many). Each run starts with `clean` (an output folder).
measure() {
  local clean=$1 times=() one=0 tree=0 line total
  shift
  for _ in $(seq "$runs"); do
    rm -rf "$clean" && mkdir -p "$clean"
    /usr/bin/time -o measure.txt -f '%e %M' "$@" >/dev/null 2>&1 &
    total=$(tree_peak $!)
    wait $! || true
    line=$(tail -1 measure.txt)
    times+=("${line% *}")
    [ "${line#* }" -gt "$one" ] && one=${line#* }
    [ "$total" -gt "$tree" ] && tree=$total
  done
  printf '%s %s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")" "$one" "$tree"
}

tree_peak() {  # PID: the largest sum of proportional set sizes (KB) of PID and its descendants
  local root=$1 peak=0 sum pids
  while kill -0 "$root" 2>/dev/null; do
    pids=$(ps -e -o pid=,ppid= | awk -v root="$root" '
      { parent[$1] = $2 }
      END { for (p in parent) { q = p; while (q != "" && q != root && q > 1) q = parent[q]; if (q == root) print p } }')
    sum=$(for pid in $root $pids; do cat "/proc/$pid/smaps_rollup" 2>/dev/null; done |
      awk '/^Pss:/ { s += $2 } END { print s + 0 }')
    [ "$sum" -gt "$peak" ] && peak=$sum
    sleep 0.02
  done
  echo "$peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mb() { echo $(($1 / 1024)); }

row() {  # JOB, then "time one tree" of tarnvik and of the baseline
  printf '%-34s %8s %8s %6s %9s %9s %10s %10s\n' "$1" "$2" "$5" "$(ratio "$2" "$5")" "$(mb "$3")" "$(mb "$4")" \
    "$(mb "$6")" "$(mb "$7")"
}

"$here/small_jpegs.sh" .
ls jpegs/*.jpg > list.txt
echo "$cores cores; medians of $runs runs; MB: peak RSS of one process (GNU time), and peak PSS of the process tree"
printf '%-34s %8s %8s %6s %9s %9s %10s %10s\n' job "tarnvik" baseline ratio "t MB one" "t MB tree" "b MB one" \
  "b MB tree"
for format in png jpg; do
  # shellcheck disable=SC2016
  read -r bt bo btree < <(measure xargs-out xargs -a list.txt -P "$cores" -I{} sh -c \
    'vips copy "$1" "xargs-out/$(basename "$1" .jpg).'"$format"'"' _ {})
  read -r tt to ttree < <(measure tarnvik-out "$tarnvik" jpegs --out-dir tarnvik-out --format "$format")
  row "200 JPEGs to $format vs xargs -P$cores" "$tt" "$to" "$ttree" "$bt" "$bo" "$btree"
  read -r st so stree < <(measure serial-out "$tarnvik" --jobs 1 --threads 1 jpegs --out-dir serial-out \
    --format "$format")
  row "200 JPEGs to $format vs --jobs 1 --threads 1" "$tt" "$to" "$ttree" "$st" "$so" "$stree"
done

# One large image, the one bench/host_vs_vips.sh times against `vips copy`: in a batch of its own
# it gets every core.
"$here/photo_like_image.sh" 6000 4000 big.v
for format in png jpg; do
  [ -f "big.$format" ] || vips copy big.v "big.$format"
  read -r dt dm dtree < <(measure default-big "$tarnvik" "big.$format" --out-dir default-big)
  read -r st so stree < <(measure serial-big "$tarnvik" --jobs 1 --threads 1 "big.$format" --out-dir serial-big)
  row "24 MP $format --out-dir vs --jobs 1 --threads 1" "$dt" "$dm" "$dtree" "$st" "$so" "$stree"
done

# Memory against the batch's length: 100 and 10,000 files of 64 x 64.
if [ ! -f many/9999.png ]; then
  vips crop skimage/retina.jpg tile.png 600 600 64 64
  mkdir -p few many
  seq 0 99 | xargs -I{} cp tile.png few/{}.png
  seq 0 9999 | xargs -P "$cores" -n 500 sh -c 'for i; do cp tile.png many/$i.png; done' _
fi
read -r ft fo ftree < <(measure few-out "$tarnvik" few --out-dir few-out)
read -r mt mo mtree < <(measure many-out "$tarnvik" many --out-dir many-out)
echo "64 x 64 PNGs: 100 in ${ft} s, peak $(mb "$fo") MB one process, $(mb "$ftree") MB tree;" \
  "10,000 in ${mt} s, peak $(mb "$mo") MB one process, $(mb "$mtree") MB tree;" \
  "ratio $(ratio "$mtree" "$ftree") (tree), $(ratio "$mo" "$fo") (one)"

# tarnvik.exe under Wine: the 200-file batch by default against --jobs 1.
if [ -n "$exe" ]; then
  read -r wt _ _ < <(measure wine-out "$runner" "$prefix" "$exe" jpegs --out-dir wine-out --format png)
  read -r w1 _ _ < <(measure wine-one "$runner" "$prefix" "$exe" --jobs 1 jpegs --out-dir wine-one --format png)
  echo "tarnvik.exe under Wine, 200 JPEGs to PNG: default ${wt} s, --jobs 1 ${w1} s, speed-up $(ratio "$w1" "$wt")"
fi
