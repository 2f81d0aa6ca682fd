#!/bin/sh
# tarnvik.exe as a Windows console program, under Wine: names outside the ANSI code page,
# wildcards, the progress line on a console, the Linux command's lines for odd inputs, what the
# system's codecs cannot do said in notes or worked around, and the program's resources.
# Usage: check_windows_console.sh NATIVE_TARNVIK WINE_RUNNER WINE_PREFIX TARNVIK_EXE WORK_DIR RGBA_PNG
# No -e: a failed step shows as a failed check, and the run goes on to report the rest.
set -u
native=$1 runner=$2 prefix=$3 exe=$4 work=$5 rgba=$6
for tool in tiffcp script gzip x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install_dependencies.sh" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work/in"
. "$(dirname "$0")/host_checks.sh"
in=$work/in
lines() { tr -d '\r' < "$1"; }  # stderr as Windows writes text: lines end in CR LF
"$native" --demo "$work/demo" >/dev/null
cp "$work/demo/chart.png" "$in/rgb.png"
"$native" "$in/rgb.png" "$work/native-rgb.png"

# Names outside the ANSI code page: read, written, and named in an error line.
for name in фото 写真; do
  cp "$in/rgb.png" "$in/$name.png"
  windows "$in/$name.png" "$work/$name-blue.png" && same_pixels "$work/native-rgb.png" "$work/$name-blue.png"
  check "file named $name.png" $?
done
mkdir -p "$work/программа"
cp "$exe" "$(dirname "$exe")/Tarnvik.dll" "$work/программа/"
info=$("$runner" "$prefix" "$work/программа/tarnvik.exe" --info | tr -d '\r')
printf '%s\n' "$info" | grep -q '^module: .*программа.Tarnvik.dll$' && printf '%s\n' "$info" | grep -q '^filter id: BLUE'
check "the module beside the program in a non-ASCII folder" $?
printf 'not an image' > "$in/сломан.png"
status=0
windows "$in/сломан.png" "$work/broken.png" 2> "$work/broken.err" || status=$?
[ "$status" -eq 1 ] && grep -q "^tarnvik: $in/сломан.png: " "$work/broken.err"
check "a non-ASCII name in an error line" $?

# Wildcards in the file-name part, matched as Windows matches them (any case); stderr is a pipe,
# so no progress line.
mkdir -p "$work/wild/sub"
cp "$in/rgb.png" "$work/wild/a.png" && cp "$in/rgb.png" "$work/wild/фото.png" && cp "$in/rgb.png" "$work/wild/sub/b.png"
vips copy "$in/rgb.png" "$work/wild/c.jpg"
for case in '*.png=a.png фото.png ' '?.png=a.png ' '*.PNG=a.png фото.png '; do
  pattern=${case%%=*} expected=${case#*=}
  rm -rf "$work/wild-out"
  windows "$work/wild/$pattern" --out-dir "$work/wild-out" 2> "$work/wild.err" &&
    [ "$(ls "$work/wild-out" | sort | tr '\n' ' ')" = "$expected" ] &&
    same_pixels "$work/native-rgb.png" "$work/wild-out/a.png" && [ ! -s "$work/wild.err" ]
  check "pattern $pattern" $?
done
status=0
windows "$work/wild/x*.png" --out-dir "$work/none" 2> "$work/none.err" || status=$?
[ "$status" -eq 1 ] && lines "$work/none.err" | grep -qx "tarnvik: $work/wild/x\*\.png: no file matches" && [ ! -e "$work/none" ]
check "a pattern that matches nothing is an error" $?
status=0
windows "$work/wild/s*/b.png" "$work/b.png" 2>/dev/null || status=$?
[ "$status" -eq 1 ] && [ ! -e "$work/b.png" ]
check "no wildcards in the folder part" $?

# On a console (Wine's, on a terminal) the progress line redraws in place. Wine draws its
# console with escape codes of its own; with those taken out, none of the program's may be left.
LC_ALL=C.UTF-8 script -qec "TARNVIK_STRIP_ROWS=50 '$runner' '$prefix' '$exe' '$in/rgb.png' '$in/фото.png' --out-dir '$work/console'" \
  "$work/console.log" >/dev/null 2>&1
text=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console.log")
! printf '%s' "$text" | grep -q "$(printf '\033')" && printf '%s' "$text" | grep -q "png [0-9]*%" &&
  printf '%s' "$text" | grep -q "2 of 2 files done"
check "progress line on a console" $?
# One file: its percent and rows, the line cleared at the end.
LC_ALL=C.UTF-8 script -qec "TARNVIK_STRIP_ROWS=50 '$runner' '$prefix' '$exe' '$in/rgb.png' '$work/console-one.png'" \
  "$work/console-one.log" >/dev/null 2>&1
text=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console-one.log")
printf '%s' "$text" | grep -q "rgb.png [0-9]*% ([0-9]* of 400 rows)" && [ -s "$work/console-one.png" ]
check "one file's progress line on a console" $?

# The Linux command's lines for a folder and for headers over the size limit (Wine's PNG and
# JPEG decoders run out of memory on these before they tell the size).
mkdir "$in/folder"
ihdr='IHDR\000\000\234\100\000\000\165\060\010\002\000\000\000'  # 40000 x 30000, 8-bit RGB
crc=$(printf "$ihdr" | gzip -c | tail -c 8 | head -c 4 | od -An -to1 | awk '{for (i = NF; i > 0; i--) printf "\\%s", $i}')
vips black "$work/small.png" 8 8 --bands 3
{ printf "\211PNG\r\n\032\n\000\000\000\015$ihdr$crc" && tail -c +34 "$work/small.png"; } > "$in/huge.png"  # its IDAT and IEND
vips copy "$in/rgb.png" "$in/huge.jpg"
frame=$(LC_ALL=C grep -obUaP '\xff\xc0' "$in/huge.jpg" | head -1 | cut -d: -f1)
printf '\165\060\234\100' | dd of="$in/huge.jpg" bs=1 seek=$((frame + 5)) conv=notrunc 2>/dev/null
for name in folder huge.png huge.jpg; do
  linux=$("$native" "$in/$name" "$work/out.png" 2>&1 || true)
  status=0
  windows "$in/$name" "$work/out.png" 2> "$work/$name.err" || status=$?
  [ "$status" -eq 1 ] && [ -n "$linux" ] && [ "$(lines "$work/$name.err")" = "$linux" ]
  check "the Linux command's line for $name" $?
done

# Alpha into formats without it: flattened onto black as libvips does, with a note. BMP is
# lossless and so exact; JPEG lies nearer the flattened image than the one with alpha dropped.
"$native" "$rgba" "$work/native-rgba.png"
vips flatten "$work/native-rgba.png" "$work/flattened.png"
vips extract_band "$work/native-rgba.png" "$work/dropped.png" 0 --n 3
# The note is the Linux command's, word for word.
"$native" "$rgba" "$work/native-rgba.jpg" 2> "$work/native-jpg.err"
windows "$rgba" "$work/rgba.bmp" 2> "$work/bmp.err" && same_pixels "$work/flattened.png" "$work/rgba.bmp" &&
  lines "$work/bmp.err" | grep -qx "tarnvik: $rgba: alpha flattened onto black, as BMP has none"
check "RGBA to BMP, flattened" $?
distance() { vips subtract "$1" "$2" "$work/difference.v" && vips abs "$work/difference.v" "$work/absolute.v" && vips avg "$work/absolute.v"; }
windows "$rgba" "$work/rgba.jpg" 2> "$work/jpg.err" && [ -s "$work/native-jpg.err" ] &&
  [ "$(lines "$work/jpg.err")" = "$(cat "$work/native-jpg.err")" ] &&
  awk -v flat="$(distance "$work/rgba.jpg" "$work/flattened.png")" -v dropped="$(distance "$work/rgba.jpg" "$work/dropped.png")" \
    'BEGIN { exit !(flat < dropped / 4) }'
check "RGBA to JPEG, flattened" $?

# JPEG quality: either it changes the file, or one line per run says the encoder ignores it.
cp "$in/rgb.png" "$in/other.png"
windows "$in/rgb.png" "$in/other.png" --out-dir "$work/q20" --format 'jpg[Q=20]' 2> "$work/q20.err" &&
  windows "$in/rgb.png" "$work/q100.jpg[Q=100]" 2>/dev/null
if cmp -s "$work/q20/rgb.jpg" "$work/q100.jpg"; then
  [ "$(lines "$work/q20.err" | grep -c "^tarnvik: .*: the system's JPEG encoder ignores the quality setting")" -eq 1 ]
else
  [ ! -s "$work/q20.err" ]
fi
check "JPEG quality used, or said once to be ignored" $?

# Metadata: carried over, or a note that it is not; none for a file that has none.
vips icc_transform "$in/rgb.png" "$in/profile.png" srgb
windows "$in/profile.png" "$work/profile.png" 2> "$work/profile.err"
if vipsheader -a "$work/profile.png" | grep -q icc-profile-data; then
  [ ! -s "$work/profile.err" ]
else
  lines "$work/profile.err" | grep -qx "tarnvik: $in/profile.png: metadata not written: the system's encoder for this format takes none"
fi
check "a profile carried, or a note that it is not" $?
windows "$in/rgb.png" "$work/plain.png" 2> "$work/plain.err" && [ ! -s "$work/plain.err" ]
check "no note for a file without metadata" $?

# Big-endian TIFF with 16-bit samples (none of them the same in both bytes) reads as the
# little-endian copy does on Linux.
vips colourspace "$in/rgb.png" "$work/grey.v" b-w
for kind in rgb grey; do
  source=$in/rgb.png
  [ "$kind" = grey ] && source=$work/grey.v
  vips linear "$source" "$work/wide.v" 256 100 && vips cast "$work/wide.v" "$work/$kind-16.v" ushort
  vips copy "$work/$kind-16.v" "$in/$kind-16-le.tif" && tiffcp -B "$in/$kind-16-le.tif" "$in/$kind-16-be.tif"
  "$native" "$in/$kind-16-le.tif" "$work/native-$kind-16.png" 2>/dev/null
  windows "$in/$kind-16-be.tif" "$work/windows-$kind-16.png" 2>/dev/null &&
    same_pixels "$work/native-$kind-16.png" "$work/windows-$kind-16.png"
  check "big-endian 16-bit $kind TIFF" $?
done

# JPEG-compressed TIFF, which libvips reads: read, or said to be beyond the system's codecs.
vips copy "$in/rgb.png" "$in/jpeg.tif[compression=jpeg]"
"$native" "$in/jpeg.tif" "$work/native-jpeg.png"
status=0
windows "$in/jpeg.tif" "$work/jpeg.png" 2> "$work/jpeg.err" || status=$?
[ "$status" -eq 0 ] || { [ "$status" -eq 1 ] &&
  lines "$work/jpeg.err" | grep -qx "tarnvik: $in/jpeg.tif: JPEG-compressed TIFF, which the system's codecs cannot read"; }
check "JPEG-compressed TIFF" $?

# The program's resources: a version (type 16) and a manifest (type 24) with the UTF-8 code
# page and long paths.
x86_64-w64-mingw32-objdump -p "$exe" > "$work/headers.txt"
grep -q "Entry: ID: 0x000010" "$work/headers.txt" && grep -q "Entry: ID: 0x000018" "$work/headers.txt" &&
  grep -aq "<activeCodePage[^>]*>UTF-8<" "$exe" && grep -aq "<longPathAware[^>]*>true<" "$exe" &&
  strings -el "$exe" | grep -qx "tarnvik.exe"
check "version resource and manifest" $?

finish
