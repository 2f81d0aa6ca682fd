#!/bin/sh
# tarnvik.exe under Wine against the native tarnvik: the same decoded pixels on lossless inputs,
# JPEG results that are themselves the filter's, and the same handling of broken files, batches
# and bad usage. Strips of a few rows put strip boundaries inside every fixture.
# Usage: check_windows_host.sh NATIVE_TARNVIK WINE_RUNNER WINE_PREFIX TARNVIK_EXE WORK_DIR RGBA_PNG GREY_PNG
set -eu
native=$1 runner=$2 prefix=$3 exe=$4 work=$5 rgba=$6 grey=$7
if [ ! -x "$native" ]; then
  echo "the native tarnvik ($native) is missing: build the native preset first (make test does)" >&2
  exit 1
fi
rm -rf "$work" && mkdir -p "$work/in"
. "$(dirname "$0")/host_checks.sh"

# Fixtures made here by libvips: the demo chart (720 x 400 RGB) and the small RGBA and grey
# images, each as PNG, TIFF and (RGB only) BMP.
"$native" --demo "$work/demo" >/dev/null
cp "$work/demo/chart.png" "$work/in/rgb.png"
cp "$rgba" "$work/in/rgba.png"
cp "$grey" "$work/in/grey.png"
for kind in rgb rgba grey; do vips copy "$work/in/$kind.png" "$work/in/$kind.tif"; done
vips copy "$work/in/rgb.png" "$work/in/rgb.bmp"

# Lossless inputs: decoded results equal the native tarnvik's, written as PNG and as TIFF, in
# strips of 2 rows, 7 rows and one strip for the whole image.
for kind in rgb rgba grey; do
  "$native" "$work/in/$kind.png" "$work/native-$kind.png"
  for input in "$work/in/$kind".*; do
    name=$(basename "$input")
    for rows in 2 7 0; do
      for ext in png tif; do
        out="$work/windows-$name-$rows.$ext"
        STRIP_ROWS=$rows windows "$input" "$out" && same_pixels "$work/native-$kind.png" "$out"
        check "$name in strips of $rows rows to .$ext" $?
      done
    done
  done
done
windows "$work/in/rgb.png" "$work/windows-rgb.bmp" && same_pixels "$work/native-rgb.png" "$work/windows-rgb.bmp"
check "RGB to BMP" $?

# TIFF whose decoder reads blocks taller than the usual strip, 2048 pixels wide: tiles of 1024 x
# 1024 (strips a tile row tall), and strips of 1024 rows (the usual strips); the same pixels.
for seed in 1 2 3; do
  vips gaussnoise "$work/in/noise.v" 2048 1100 --seed $seed && vips cast "$work/in/noise.v" "$work/in/noise$seed.v" uchar
done
vips bandjoin "$work/in/noise1.v $work/in/noise2.v $work/in/noise3.v" "$work/in/noise.png"
vips copy "$work/in/noise.png" "$work/in/tiled.tif[tile,tile-width=1024,tile-height=1024]"
vips copy "$work/in/noise.png" "$work/in/plain.tif" && tiffcp -s -r 1024 "$work/in/plain.tif" "$work/in/striped.tif"
"$native" "$work/in/noise.png" "$work/native-noise.png"
for name in tiled striped; do
  STRIP_ROWS=0 windows "$work/in/$name.tif" "$work/windows-$name.png" &&
    same_pixels "$work/native-noise.png" "$work/windows-$name.png"
  check "$name TIFF, blocks taller than the usual strip" $?
done

# Images the filter cannot take as they are: converted with a note, to the Linux command's pixels.
vips linear "$work/in/rgb.png" "$work/in/scaled.v" 257 0 && vips cast "$work/in/scaled.v" "$work/in/rgb16.v" ushort
vips copy "$work/in/rgb16.v" "$work/in/rgb16.png[bitdepth=16]"
vips linear "$work/in/grey.png" "$work/in/scaled-grey.v" 256 100 && vips cast "$work/in/scaled-grey.v" "$work/in/grey16.v" ushort
vips copy "$work/in/grey16.v" "$work/in/grey16.png[bitdepth=16]"
vips copy "$work/in/rgb.png" "$work/in/palette.png[palette]"
# The note is the Linux command's, word for word.
for name in rgb16 grey16 palette; do
  "$native" "$work/in/$name.png" "$work/native-$name.png" 2> "$work/native-$name.err"
  windows "$work/in/$name.png" "$work/windows-$name.png" 2> "$work/windows-$name.err" &&
    grep -q "$name.png: .*8-bit" "$work/windows-$name.err" &&
    [ "$(tr -d '\r' < "$work/windows-$name.err")" = "$(cat "$work/native-$name.err")" ] &&
    same_pixels "$work/native-$name.png" "$work/windows-$name.png"
  check "$name.png converted for the filter, with the Linux command's note" $?
done
same_pixels "$work/in/grey.png" "$work/windows-grey16.png"
check "grey16.png narrowed to the high byte of each sample" $?

# --srgb: converted from the file's profile as the Linux command converts it. The system's colour
# engine and libvips' lcms2 round a converted byte apart by one level at most, which the filter
# can make two (green from the largest and smallest), and Wine's JPEG decoder adds one more;
# without --srgb the same files differ by far more. The note and --dry-run name the profile.
# Wine's JPEG decoder shows no profile: it comes from the file's own segments.
adobe=/usr/share/color/icc/colord/AdobeRGB1998.icc
vips icc_transform "$work/in/rgba.png" "$work/in/adobe-rgba.png" "$adobe" --input-profile srgb
vips icc_transform "$work/in/rgb.png" "$work/in/p3.png" p3 --input-profile srgb
vips icc_transform "$work/in/rgb.png" "$work/in/adobe.jpg[Q=95]" "$adobe" --input-profile srgb
within_levels() {  # LEVELS A B: no sample of A and B further apart than LEVELS
  vips subtract "$2" "$3" "$work/difference.v" && vips abs "$work/difference.v" "$work/distance.v" &&
    [ "$(vips max "$work/distance.v" | cut -d. -f1)" -le "$1" ]
}
for name in adobe-rgba.png p3.png adobe.jpg; do
  profile="Compatible with Adobe RGB (1998)" levels=2
  [ "$name" = p3.png ] && profile=sP3C
  [ "$name" = adobe.jpg ] && levels=3
  "$native" --srgb "$work/in/$name" "$work/native-srgb-$name.png" 2>/dev/null
  windows --srgb "$work/in/$name" "$work/windows-srgb-$name.png" 2> "$work/windows-srgb-$name.err" &&
    grep -q "$name: converted from $profile to sRGB (--srgb)" "$work/windows-srgb-$name.err" &&
    within_levels $levels "$work/native-srgb-$name.png" "$work/windows-srgb-$name.png" &&
    windows "$work/in/$name" "$work/windows-plain-$name.png" 2>/dev/null &&
    ! within_levels 8 "$work/native-srgb-$name.png" "$work/windows-plain-$name.png"
  check "--srgb on $name: the Linux command's conversion (and not the file's own values)" $?
  windows --srgb --dry-run "$work/in/$name" "$work/x.png" | tr -d '\r' | grep -q "(converted from $profile to sRGB)$"
  check "--srgb --dry-run names the profile of $name" $?
done

# The output may be the input itself.
cp "$work/in/rgb.png" "$work/in/self.png"
windows "$work/in/self.png" "$work/in/self.png" && same_pixels "$work/native-rgb.png" "$work/in/self.png"
check "output over its own input" $?

# JPEG: decoders differ, so the result is checked to be the filter's own output (the filter
# leaves its results unchanged) and to differ from the input.
vips copy "$work/in/rgb.png" "$work/in/photo.jpg"
windows "$work/in/photo.jpg" "$work/photo.png" && "$native" "$work/photo.png" "$work/photo-again.png" &&
  same_pixels "$work/photo.png" "$work/photo-again.png" && ! same_pixels "$work/photo.png" "$work/in/rgb.png"
check "JPEG in: pixels are the filter's results" $?
windows "$work/in/rgba.png" "$work/rgba.jpg[Q=95]" &&
  [ "$(vipsheader "$work/rgba.jpg")" = "$work/rgba.jpg: 37x5 uchar, 3 bands, srgb, jpegload" ]
check "RGBA to JPEG with a quality" $?

# Broken files: exit 1, one line naming the file, no output and no temporary file left.
head -c 200 "$work/in/rgb.png" > "$work/in/truncated.png"
for kind in png tif jpg; do  # cut off halfway through the pixels
  input=$work/in/rgb.$kind
  [ "$kind" = jpg ] && input=$work/in/photo.jpg
  head -c $(($(wc -c < "$input") / 2)) "$input" > "$work/in/half.$kind"
done
echo "not an image" > "$work/in/text.png"
for name in truncated.png half.png half.tif half.jpg text.png missing.png; do
  mkdir "$work/broken-$name"
  status=0
  windows "$work/in/$name" "$work/broken-$name/out.png" 2> "$work/broken-$name.err" || status=$?
  [ "$status" -eq 1 ] && [ "$(wc -l < "$work/broken-$name.err")" -eq 1 ] &&
    grep -q "^tarnvik: .*$name: " "$work/broken-$name.err" && [ -z "$(ls "$work/broken-$name")" ]
  check "broken input $name" $?
done

# A batch goes on past a bad file, then reports it.
status=0
windows "$work/in/rgb.png" "$work/in/truncated.png" "$work/in/grey.tif" --out-dir "$work/batch" \
  --format png 2> "$work/batch.err" || status=$?
[ "$status" -eq 1 ] && grep -q '1 of 3 files failed' "$work/batch.err" &&
  same_pixels "$work/native-rgb.png" "$work/batch/rgb.png" && same_pixels "$work/native-grey.png" "$work/batch/grey.png" &&
  [ ! -e "$work/batch/truncated.png" ]
check "batch with a bad file" $?

# Many files in flight: the same bytes as one at a time, bad files failing alone, each named once.
batch_inputs="$work/in/rgb.png $work/in/half.png $work/in/rgba.png $work/in/grey.tif $work/in/text.png $work/in/palette.png"
windows $batch_inputs --out-dir "$work/jobs1" --jobs 1 --format png 2>/dev/null || true
status=0
windows $batch_inputs --out-dir "$work/jobs4" --jobs 4 --format png 2> "$work/jobs4.err" || status=$?
[ "$status" -eq 1 ] && grep -q '2 of 6 files failed' "$work/jobs4.err" &&
  [ "$(grep -c 'half.png' "$work/jobs4.err")" -eq 1 ] && [ "$(grep -c 'text.png' "$work/jobs4.err")" -eq 1 ] &&
  [ "$(ls "$work/jobs4" | tr '\n' ' ')" = "grey.png palette.png rgb.png rgba.png " ] &&
  [ "$(cd "$work/jobs1" && cksum *)" = "$(cd "$work/jobs4" && cksum *)" ] &&
  same_pixels "$work/native-rgba.png" "$work/jobs4/rgba.png"
check "batch of four files in flight, with bad ones" $?

# A folder under --recursive: subfolders mirrored, files no decoder reads skipped and counted.
mkdir -p "$work/album/day1" "$work/album/day2"
cp "$work/in/rgb.png" "$work/album/cover.png"
cp "$work/in/grey.tif" "$work/album/day1/grey.tif"
cp "$work/in/rgba.png" "$work/album/day2/rgba.png"
echo "captions" > "$work/album/day1/notes.txt"
windows --recursive "$work/album" --out-dir "$work/album-blue" 2> "$work/album.err" &&
  grep -q '1 file in the folders skipped' "$work/album.err" &&
  [ "$(cd "$work/album-blue" && find . -type f | sort | tr '\n' ' ')" = "./cover.png ./day1/grey.tif ./day2/rgba.png " ] &&
  same_pixels "$work/native-rgba.png" "$work/album-blue/day2/rgba.png"
check "folder with subfolders under --recursive" $?

# An output that would replace another input is refused before anything is written.
mkdir -p "$work/clash/x"
cp "$work/in/rgb.png" "$work/clash/x/p.png" && cp "$work/in/grey.png" "$work/clash/p.png"
status=0
windows "$work/clash/x/p.png" "$work/clash/p.png" --out-dir "$work/clash" 2> "$work/clash.err" || status=$?
[ "$status" -eq 1 ] && grep -q 'would replace the input' "$work/clash.err" &&
  same_pixels "$work/native-grey.png" "$work/clash/p.png"
check "an output never replaces another input" $?

# Wrong usage exits 2, before any file is read: a format it cannot write, an option the saver
# does not take (named, with the saver), an option on an input (the loaders take none).
while IFS='|' read -r input output mention; do
  status=0
  windows "$work/in/$input" "$work/$output" 2> "$work/usage.err" || status=$?
  [ "$status" -eq 2 ] && grep -qF -- "$mention" "$work/usage.err" && [ ! -e "$work/out.png" ] && [ ! -e "$work/out.jpg" ]
  check "usage error for $input $output" $?
done <<'EOF'
rgb.png|out.xyz|cannot write
rgb.png|out.jpg[Q=0]|out.jpg[Q=0]': the JPEG saver takes only Q=1..100, not 'Q=0'
rgb.png|out.jpg[Qx=90]|out.jpg[Qx=90]': the JPEG saver takes only Q=1..100, not 'Qx=90'
rgb.png|out.png[compression=9]|the PNG saver takes no options, not 'compression=9'
rgb.tif[foo=1]|out.png|rgb.tif[foo=1]': the loaders of this build take no options, not 'foo=1'
EOF

# A JPEG written as JPEG gets its input's quality, as ImageMagick estimates it, and --dry-run
# says so; Wine's encoder ignores any quality, and then the note says that instead.
for quality in 30 83; do
  /usr/bin/convert-im6.q16 "$work/in/rgb.png" -quality $quality "$work/q$quality.jpg"
  windows --dry-run "$work/q$quality.jpg" "$work/kept.jpg" | grep -qF "(JPEG quality $quality, the input's)"
  check "--dry-run names the quality $quality of the input" $?
  windows "$work/q$quality.jpg" "$work/kept$quality.jpg" 2> "$work/kept.err"
  kept=$(/usr/bin/identify-im6.q16 -format %Q "$work/kept$quality.jpg")
  [ $((kept - quality)) -le 2 ] && [ $((quality - kept)) -le 2 ] ||
    grep -q "the system's JPEG encoder ignores the quality setting" "$work/kept.err"
  check "a JPEG of quality $quality written at it (or the encoder's ignoring it said)" $?
done
windows --dry-run "$work/q83.jpg" "$work/kept.jpg[Q=50]" | grep -qF "(JPEG quality as the output's name asks)"
check "--dry-run names the quality asked for" $?

# Standard input and output are the Linux command's: here one line that says so, exit 1.
status=0
windows "$work/in/rgb.png" - > "$work/stdout.bin" 2> "$work/stdout.err" || status=$?
[ "$status" -eq 1 ] && grep -q 'reads and writes files only' "$work/stdout.err" && [ ! -s "$work/stdout.bin" ]
check "- as the output" $?

info=$(windows --info)
printf '%s\n' "$info" | grep -q 'filter id: BLUE (0x45554C42)' && printf '%s\n' "$info" | grep -q 'id list: BLUE'
check "--info" $?

finish
