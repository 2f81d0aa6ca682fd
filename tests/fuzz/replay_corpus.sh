#!/bin/sh
# The command on the fuzz corpus and on damaged copies of it made here the same way every run
# (cut short, bytes changed): no crash, exit 0 or 1 only, and an output exactly for the files
# that did not fail. One batch run over every file, so that it stays quick under Wine too.
# Usage: replay_corpus.sh CORPUS_DIR WORK_DIR COMMAND [ARGUMENTS...]
set -eu
corpus=$1 work=$2
shift 2
rm -rf "$work" && mkdir -p "$work/in"

seed=1
next() { seed=$(((seed * 1103515245 + 12345) % 2147483648)); }
for file in "$corpus"/*; do
  name=$(basename "$file")
  ext=${name##*.}
  base=${name%.*}_$ext  # rgb.png and rgb.jpg write different outputs
  size=$(wc -c < "$file")
  cp "$file" "$work/in/$base.$ext"
  for percent in 10 30 50 70 90 98; do
    head -c $((size * percent / 100)) "$file" > "$work/in/$base-cut$percent.$ext"
  done
  for mutant in $(seq 1 19); do
    out=$work/in/$base-bytes$mutant.$ext
    cp "$file" "$out"
    next
    for change in $(seq 0 $((seed % 4))); do  # one to four bytes each
      next
      position=$((seed % size))
      next
      printf "\\$(printf %o $((seed % 256)))" | dd of="$out" bs=1 seek="$position" count=1 conv=notrunc 2>/dev/null
    done
  done
done

status=0
"$@" "$work/in"/* --out-dir "$work/out" --format png > "$work/raw-log" 2>&1 || status=$?
tr -d '\r' < "$work/raw-log" > "$work/log"  # Windows ends its lines with CR LF
count=$(ls "$work/in" | wc -l)
problems=0
problem() { echo "FAILED: $1" >&2; problems=$((problems + 1)); }
[ "$status" -eq 0 ] || [ "$status" -eq 1 ] || problem "exit status $status (a crash or a signal); the log ends:
$(tail -5 "$work/log")"
for input in "$work/in"/*; do
  name=$(basename "$input")
  output=$work/out/${name%.*}.png
  # Its failure line, not a note about converting its pixels.
  if grep -F "$input: " "$work/log" | grep -qv ' for the filter$\| recoloured as 8-bit RGB$'; then
    [ ! -e "$output" ] || problem "$name failed but left $output"
  elif [ "$status" -le 1 ]; then
    vipsheader "$output" > /dev/null 2>&1 || problem "$name succeeded without a readable output"
  fi
done
leftover=$(ls -A "$work/out" 2>/dev/null | grep -v '\.png$' || true)
[ -z "$leftover" ] || problem "files left in the output folder: $leftover"
echo "$count files, $(ls "$work/out" | wc -l) recoloured, $problems problems"
[ "$problems" -eq 0 ]
