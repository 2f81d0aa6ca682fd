#!/usr/bin/env bash
# Kdenlive and Shotcut under Xvfb, each with the plug-in's description installed where it reads
# one (Kdenlive: the user's data folder with its effect categories; Shotcut: a prefix of its own
# beside a copy of its binary, since it reads only <its prefix>/share/shotcut/qml), searched for
# "Tarnvik" in the effects and filters panels; the panel's screenshot is read with tesseract:
# Kdenlive must show Tarnvik Blue under "Color and Image correction" (not its raw name, nor under
# Misc), Shotcut must list Tarnvik Blue. The crops are kept in OUT_DIR (docs/ shows them).
# Usage: check_editor_panels.sh BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
out_dir=$2
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_editor_panels: $*" >&2; exit 1; }
mkdir -p "$out_dir"
export LIBGL_ALWAYS_SOFTWARE=1 FREI0R_PATH="$build_dir/frei0r-1/lib:/usr/lib/frei0r-1" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"
unset XDG_DATA_HOME XDG_CONFIG_HOME

# Waits (at most a minute) for a window whose title holds NAME, then for the program to settle.
wait_window='wait_for() { for _ in $(seq 60); do xdotool search --name "$1" >/dev/null && break; sleep 1; done; sleep 20; }'

# Runs the script STEPS (xdotool and sleeps against the running program) for COMMAND under Xvfb,
# then saves the screen's area GEOMETRY (WxH+X+Y) as OUT and prints its text as tesseract reads it
# (light text on dark, so inverted and enlarged first).
panel_text() {
  local command=$1 steps=$2 geometry=$3 out=$4
  cat >"$work/session.sh" <<SESSION
#!/usr/bin/env bash
$wait_window
$command >"$work/app.log" 2>&1 &
$steps
import -window root "$work/screen.png"
kill %1
SESSION
  chmod +x "$work/session.sh"
  timeout 240 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session "$work/session.sh" >/dev/null 2>&1 ||
    fail "$command under Xvfb: $(tail -20 "$work/app.log")"
  convert-im6.q16 "$work/screen.png" -crop "$geometry" +repage "$out"
  convert-im6.q16 "$out" -scale 300% -colorspace Gray -negate "$work/ocr.png"
  tesseract "$work/ocr.png" - 2>/dev/null
}

# Kdenlive: the Effects layout (its button at the top right), then the effect list's search.
kdenlive_home="$work/kdenlive-home"
for component in kdenlive kdenlive-user-categories; do
  cmake --install "$build_dir" --component $component --prefix "$kdenlive_home/.local/share/kdenlive" >/dev/null
done
text=$(panel_text "HOME='$kdenlive_home' kdenlive" \
  "wait_for Kdenlive; xdotool mousemove 1244 18 click 1; sleep 6; xdotool mousemove 110 76 click 1; sleep 1; xdotool type --delay 100 Tarnvik; sleep 5" \
  230x75+0+60 "$out_dir/kdenlive-effects.png")
grep -qx '.*Color and Image correction' <<<"$text" && grep -qx '.*Tarnvik Blue' <<<"$text" &&
  [ "$(grep -A1 'Color and Image correction' <<<"$text" | tail -1 | grep -c 'Tarnvik Blue')" = 1 ] ||
  fail "Kdenlive's effect list does not show Tarnvik Blue under Color and Image correction: $text"

# Shotcut: a clip open in its player, the Filters tab, + and the filter list's search.
prefix="$work/shotcut"
mkdir -p "$prefix/bin" "$prefix/share/shotcut/qml/filters"
cp /usr/bin/shotcut "$prefix/bin/"
ln -s /usr/share/shotcut/translations "$prefix/share/shotcut/"
for entry in /usr/share/shotcut/qml/*; do [ "${entry##*/}" = filters ] || ln -s "$entry" "$prefix/share/shotcut/qml/"; done
for entry in /usr/share/shotcut/qml/filters/*; do ln -s "$entry" "$prefix/share/shotcut/qml/filters/"; done
cmake --install "$build_dir" --component shotcut --prefix "$prefix/share/shotcut/qml/filters/tarnvik_blue" >/dev/null
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 5 -c:v ffv1 "$work/clip.mkv"
mkdir -p "$work/shotcut-home"
text=$(panel_text "HOME='$work/shotcut-home' '$prefix/bin/shotcut' --noupgrade '$work/clip.mkv'" \
  "wait_for Shotcut; xdotool mousemove 103 396 click 1; sleep 4; xdotool mousemove 21 367 click 1; sleep 4; xdotool type --delay 100 Tarnvik; sleep 4" \
  600x120+0+130 "$out_dir/shotcut-filters.png")
grep -q 'Tarnvik Blue' <<<"$text" || fail "Shotcut's filter list does not show Tarnvik Blue: $text"
echo "check_editor_panels: Kdenlive and Shotcut list Tarnvik Blue"
