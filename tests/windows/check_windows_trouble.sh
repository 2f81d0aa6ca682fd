#!/bin/sh
# tarnvik.exe under Wine when things go wrong around it: a full disk, Ctrl-C or a kill while
# writing, images past the memory budget, damaged JPEGs. Each must fail the file (or end the run) with
# the old output untouched and no temporary left.
# Usage: check_windows_trouble.sh WINE_RUNNER WINE_PREFIX TARNVIK_EXE WORK_DIR
set -u  # each check counts its own failure; a failed step fails the checks after it
runner=$1 prefix=$2 exe=$3 work=$4
if mountpoint -q "$work/disk" 2>/dev/null; then umount "$work/disk"; fi
rm -rf "$work" && mkdir -p "$work/in"
passed=0 failed=0
check() {  # DESCRIPTION, then the outcome of the command before it
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else echo "FAILED: $1" >&2; failed=$((failed + 1)); fi
}
windows() { "$runner" "$prefix" "$exe" "$@"; }
noise() {  # FILE WIDTH HEIGHT: random RGB pixels, which no codec shrinks much
  vips gaussnoise "$work/in/noise.v" "$2" "$3" && vips bandjoin "$work/in/noise.v $work/in/noise.v $work/in/noise.v" \
    "$work/in/noise3.v" && vips cast "$work/in/noise3.v" "$1" uchar && rm "$work/in"/noise*.v
}
claiming() {  # JPEG WIDTH HEIGHT: its frame header made to claim that size
  frame=$(LC_ALL=C grep -obUaP '\xff[\xc0\xc2]' "$1" | head -1 | cut -d: -f1)
  for value in $(($3 >> 8)) $(($3 & 255)) $(($2 >> 8)) $(($2 & 255)); do printf "\\$(printf %o "$value")"; done |
    dd of="$1" bs=1 seek=$((frame + 5)) conv=notrunc 2>/dev/null
}
only_old() {  # FOLDER: holds old.* with its old contents and nothing else
  [ "$(ls -A "$1")" = "$(basename "$2")" ] && [ "$(cat "$2")" = "old contents" ]
}

# A full disk: every format fails the file, says so, and keeps the old one (Wine's TIFF encoder
# commits a file its writes did not fit in). The noise takes over 1 MB in each format.
noise "$work/in/noise.png" 2000 2000
mkdir "$work/disk"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m tmpfs "$work/disk"; then
  for ext in tif png jpg bmp; do
    echo "old contents" > "$work/disk/old.$ext"
    status=0
    windows "$work/in/noise.png" "$work/disk/old.$ext" 2> "$work/full-$ext.err" || status=$?
    # The reason named, not what an encoder made of the failed write ("Call failed").
    [ "$status" -eq 1 ] && grep -q "old.$ext: no space left on the disk" "$work/full-$ext.err" &&
      only_old "$work/disk" "$work/disk/old.$ext"
    check "full disk, .$ext output" $?
    rm -f "$work/disk"/*
  done
  umount "$work/disk"
else
  echo "skipped: the full-disk cases mount a small tmpfs, which needs root and a system that allows it"
fi

# Stopped while writing: the old output kept, no temporary left. 6000 x 6000 pixels keep even
# the fastest encoder (TIFF) writing for most of a second, so the signal comes while the temporary
# is there. stop_while_writing SIGNAL EXT starts a run into a fresh interrupt/old.EXT, sends SIGNAL
# to Wine once the temporary is there, and waits up to 5 s for the folder to hold only the old
# file; $status is the run's, $tries how long the temporary took (300: never seen).
noise "$work/in/interrupted.png" 6000 6000
stop_while_writing() {
  rm -rf "$work/interrupt" && mkdir "$work/interrupt" && echo "old contents" > "$work/interrupt/old.$2"
  "$runner" "$prefix" "$exe" "$work/in/interrupted.png" "$work/interrupt/old.$2" 2>/dev/null &
  pid=$!  # Wine itself: the runner execs it
  tries=0
  until ls -A "$work/interrupt" | grep -q "old.$2.tmp-" || [ "$tries" -ge 300 ]; do sleep 0.1; tries=$((tries + 1)); done
  kill -"$1" "$pid" 2>/dev/null || true  # it may have finished already
  status=0
  wait "$pid" || status=$?
  waited=0  # wineserver closes a killed process's handles after it has gone
  until only_old "$work/interrupt" "$work/interrupt/old.$2" || [ "$waited" -ge 50 ]; do
    sleep 0.1; waited=$((waited + 1))
  done
}
# Ctrl-C (Wine turns SIGINT into a console control event), for every saver: the handler removes
# the temporary and exits 130. SIGKILL, and SIGTERM, which Wine ends a Windows program on by
# itself (on Windows, TerminateProcess or Task Manager), reach no handler: the temporary, marked
# for deletion while it is written, goes as the system closes the dead process's handles.
# Each case: the signal, the saver, the exit status.
for case in "INT png 130" "INT jpg 130" "INT bmp 130" "INT tif 130" \
            "KILL png 137" "KILL jpg 137" "KILL bmp 137" "KILL tif 137" "TERM png 143"; do
  set -- $case
  signal=$1 ext=$2 expected=$3
  stop_while_writing "$signal" "$ext"
  [ "$tries" -lt 300 ] && [ "$status" -eq "$expected" ] && only_old "$work/interrupt" "$work/interrupt/old.$ext"
  check "SIG$signal while writing .$ext (status $status: $(ls -A "$work/interrupt" | tr '\n' ' '))" $?
done
rm "$work/in/interrupted.png"

# The memory budget, from the header: Wine's decoders hold the whole image, so a 2000 x 2000
# JPEG needs 12 MB, and a header claiming 20000 x 20000 is refused at once under the default 1 GB.
vips copy "$work/in/noise.png" "$work/in/photo.jpg"
status=0
windows --max-memory 8M "$work/in/photo.jpg" "$work/budget.png" 2> "$work/budget.err" || status=$?
[ "$status" -eq 1 ] && grep -q "past the memory budget of 8 MB" "$work/budget.err" && [ ! -e "$work/budget.png" ]
check "--max-memory refuses what the decoder would hold" $?
windows --max-memory 16M "$work/in/photo.jpg" "$work/budget.png" 2>/dev/null && [ -s "$work/budget.png" ]
check "--max-memory lets through what fits" $?
# Wine's TIFF decoder holds a whole strip (or tile) of the file's: a TIFF of one 12 MB strip is
# refused under 8 MB, as the JPEG is.
vips copy "$work/in/noise.png" "$work/in/plain.tif" && tiffcp -s -r 2000 "$work/in/plain.tif" "$work/in/one-strip.tif"
status=0
windows --max-memory 8M "$work/in/one-strip.tif" "$work/strip.png" 2> "$work/strip.err" || status=$?
[ "$status" -eq 1 ] && grep -q "past the memory budget of 8 MB" "$work/strip.err" && [ ! -e "$work/strip.png" ]
check "--max-memory counts the TIFF decoder's strip (status $status)" $?
cp "$work/in/photo.jpg" "$work/in/huge.jpg" && claiming "$work/in/huge.jpg" 20000 20000
status=0
windows "$work/in/huge.jpg" "$work/huge.png" 2> "$work/huge.err" || status=$?
[ "$status" -eq 1 ] && grep -q "20000 x 20000 pixels is too large: .* past the memory budget of 1024 MB" "$work/huge.err"
check "a header past the default budget, refused before the decoder takes the memory" $?

# Frames the decoder would hold in more than 2 GiB: Wine's decoders address their frame with
# 32-bit offsets and crashed past it (27000 x 27000 RGB is 2.04 GiB), whatever the budget. Refused
# from the header, so the files of one colour (a few MB) cost only their making.
vips black "$work/in/wide.png" 32768 32768 --bands 3 && vips black "$work/in/wide.jpg" 27000 27000 --bands 3
for file in wide.png wide.jpg; do
  status=0
  windows --max-memory 8G "$work/in/$file" "$work/wide.png" 2> "$work/wide.err" || status=$?
  [ "$status" -eq 1 ] && grep -q "$file: .* pixels is too large for the system's decoder, which would hold" "$work/wide.err" &&
    [ ! -e "$work/wide.png" ]
  check "a frame over 2 GiB ($file) refused, not a crash (status $status: $(head -c 300 "$work/wide.err"))" $?
done
rm "$work/in"/wide.*

# A 64 x 64 PNG whose zTXt chunk of about 1 MB inflates to 1.1 GB, which WIC would inflate whole:
# refused by the chunk walk under the default budget, before WIC sees the file.
vips black "$work/in/64.png" 64 64 --bands 3
/usr/bin/python3 - "$work/in/64.png" "$work/in/bomb.png" <<'PYTHON'
import struct, sys, zlib
png = open(sys.argv[1], "rb").read()
squeeze, zeros = zlib.compressobj(9), bytes(1 << 20)
text = b"Comment\0\0" + b"".join(squeeze.compress(zeros) for _ in range(1100)) + squeeze.flush()
chunk = struct.pack(">I", len(text)) + b"zTXt" + text + struct.pack(">I", zlib.crc32(b"zTXt" + text))
open(sys.argv[2], "wb").write(png[:33] + chunk + png[33:])  # after the signature and IHDR
PYTHON
status=0
windows "$work/in/bomb.png" "$work/bomb.png" 2> "$work/bomb.err" || status=$?
[ "$status" -eq 1 ] && grep -q "zTXt chunk's text inflates to more than the memory budget of 1024 MB" "$work/bomb.err" &&
  [ ! -e "$work/bomb.png" ]
check "a PNG whose zTXt inflates past the budget (status $status: $(cat "$work/bomb.err"))" $?

# Damaged JPEGs: Wine's decoder fills what it cannot find with grey and reports nothing, so a
# file whose data is far too short for the frame its header claims (a 64 x 64 progressive JPEG
# whose header says 8192 x 8192) is refused from its structure, at once.
vips resize "$work/in/noise.png" "$work/in/small.png" 0.032
vips copy "$work/in/small.png" "$work/in/claims.jpg[interlace]"
claiming "$work/in/claims.jpg" 8192 8192
status=0
windows "$work/in/claims.jpg" "$work/claims.png" 2> "$work/claims.err" || status=$?
[ "$status" -eq 1 ] && grep -q "8192 x 8192 pixel header claims" "$work/claims.err" && [ ! -e "$work/claims.png" ]
check "a JPEG whose data is far too short for its header" $?

# A device as the input or the output: NUL, which Windows also finds behind "nul.png" in any
# folder. A line saying it is no regular file, at once, and nothing written.
status=0
windows NUL "$work/from-nul.png" 2> "$work/nul.err" || status=$?
[ "$status" -eq 1 ] && grep -q "NUL: is a character device, not a regular file" "$work/nul.err" &&
  [ ! -e "$work/from-nul.png" ]
check "NUL as the input (status $status: $(cat "$work/nul.err"))" $?
status=0
windows "$work/in/small.png" "$work/nul.png" 2> "$work/nul-out.err" || status=$?
[ "$status" -eq 1 ] && grep -q "nul.png: it is a character device, not a regular file" "$work/nul-out.err"
check "NUL as the output (status $status: $(cat "$work/nul-out.err"))" $?

# Two machines writing one output in a shared folder: two Wine prefixes, whose processes get the
# same ids, so both would pick the same temporary name. Each must write a temporary of its own
# (created exclusively, another name on a clash): both succeed, and the output is one whole PNG.
second="$work/second-prefix"
if "$runner" "$second" >/dev/null 2>&1; then
  mkdir "$work/shared"
  windows "$work/in/noise.png" "$work/shared/alone.png" 2>/dev/null
  "$runner" "$prefix" "$exe" "$work/in/noise.png" "$work/shared/o.png" 2> "$work/first.err" &
  first=$!
  "$runner" "$second" "$exe" "$work/in/noise.png" "$work/shared/o.png" 2> "$work/second.err" &
  other=$!
  status1=0 status2=0
  wait "$first" || status1=$?
  wait "$other" || status2=$?
  [ "$status1" -eq 0 ] && [ "$status2" -eq 0 ] && cmp -s "$work/shared/o.png" "$work/shared/alone.png" &&
    [ "$(ls -A "$work/shared")" = "$(printf 'alone.png\no.png')" ]
  check "two prefixes writing one output (statuses $status1 and $status2: $(cat "$work/first.err" "$work/second.err"))" $?
  WINEPREFIX="$second" wineserver -k 2>/dev/null || true
else
  echo "skipped: cannot make a second Wine prefix"
fi

# A file past its time limit in a batch: it fails alone with its name, its thread is left to run
# on unseen, and a new thread takes its slot (one file in flight), so the quick file after it is
# written. 30 megapixels of noise into PNG take Wine's encoder about 12 s here, five times the
# 2.4 s that 0.08 s per megapixel gives them; the quick file gets 0.48 s (6 megapixels counted at
# least). Once in strips, so its thread stops at the next one; once as one strip, so its thread
# is inside one encoder call when it is given up, as in a decoder caught in a loop: the run must
# not wait on it. Either way the run ends soon after the limit, with no output or temporary of
# the slow file left.
noise "$work/in/slow.png" 6000 5000
vips black "$work/in/quick.png" 64 64 --bands 3
for rows in "" 5000; do
  rm -rf "$work/limited"
  started=$(date +%s)
  status=0
  TARNVIK_STRIP_ROWS=$rows "$runner" "$prefix" "$exe" --jobs 1 --time-limit 0.08 "$work/in/slow.png" "$work/in/quick.png" \
    --out-dir "$work/limited" 2> "$work/limited.err" || status=$?
  took=$(($(date +%s) - started))
  [ "$status" -eq 1 ] &&
    grep -q "slow.png: given up after 2.4 s, its time limit for 30 megapixels (--time-limit)" "$work/limited.err" &&
    [ "$(ls -A "$work/limited")" = quick.png ] && [ "$took" -le 8 ]
  check "a file past its time limit, strips of ${rows:-the default} rows (status $status in $took s: $(cat "$work/limited.err"))" $?
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
