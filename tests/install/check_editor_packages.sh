#!/usr/bin/env bash
# Installs the packages krita-plugin-tarnvik, inkscape-tarnvik, imagemagick-tarnvik and
# darktable-tarnvik (with tarnvik and python3-tarnvik) with dpkg, uses each in its application
# by name, from the system's own folders, and purges them: nothing of them
# may be left, Python's caches included. All of it happens in a mount namespace of its own
# whose /usr, /etc and /var are overlays that vanish with it, so the machine's own system is
# never touched. Needs root.
# Usage: check_editor_packages.sh BUILD_DIR SOURCE_DIR COMMAND
set -euo pipefail
fail() { echo "check_editor_packages: $*" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
  [ "$(id -u)" -eq 0 ] || fail "needs root, for dpkg and the mount namespace"
  build_dir=$(cd "$1" && pwd)
  source_dir=$(cd "$2" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  DEBFULLNAME="Package Check" DEBEMAIL=check@tarnvik.example "$source_dir/tools/make_deb.sh" "$build_dir" 0.1 "$work/deb" >/dev/null
  unshare --mount --propagation private "$0" --inside "$work" "$source_dir" "$3"
  exit
fi

work=$2
source_dir=$3
command=$4
# The overlays' upper layers on a tmpfs of the namespace: overlayfs takes no upper layer on
# another overlay, as /tmp is in many containers.
mkdir -p "$work/overlay"
mount -t tmpfs tmpfs "$work/overlay"
for folder in usr etc var; do
  mkdir -p "$work/overlay/$folder/upper" "$work/overlay/$folder/work"
  mount -t overlay overlay -o "lowerdir=/$folder,upperdir=$work/overlay/$folder/upper,workdir=$work/overlay/$folder/work" "/$folder"
done
# Where the packages put files, and where Python would leave caches beside them.
watched=(/usr/share/krita/pykrita /usr/share/inkscape/extensions /usr/lib/python3/dist-packages /usr/share/doc
         "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" /usr/share/darktable/lua)
snapshot() { find "${watched[@]}" -printf '%y %p\n' 2>/dev/null | LC_ALL=C sort; }
before=$(snapshot)

packages=(tarnvik python3-tarnvik krita-plugin-tarnvik inkscape-tarnvik imagemagick-tarnvik darktable-tarnvik)
debs=()
for package in "${packages[@]}"; do debs+=("$work/deb/${package}_0.1_$(dpkg --print-architecture).deb"); done
dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
for cache in /usr/share/krita/pykrita/tarnvik_blue/__pycache__/blue_layer.cpython-3*.pyc \
             /usr/share/inkscape/extensions/__pycache__/tarnvik_blue.cpython-3*.pyc; do
  [ -f "$cache" ] || fail "the install did not byte-compile: no $cache"
done

# Each application takes its packaged plug-in, which takes the packaged Python package.
mkdir -p "$work/home" "$work/out"
"$command" "$source_dir/tests/fixtures/odd-width-alpha.png" "$work/out/command.png"
export HOME=$work/home PATH=/usr/sbin:/usr/bin:/sbin:/bin NO_AT_BRIDGE=1  # Debian's python3 first
unset PYTHONPATH PYTHONDONTWRITEBYTECODE XDG_CONFIG_HOME XDG_DATA_HOME INKSCAPE_PROFILE_DIR TARNVIK_MODULE
printf '[{"source": "%s", "target": "%s"}]' "$source_dir/tests/fixtures/odd-width-alpha.png" "$work/out/krita.png" >"$work/jobs.json"
QT_QPA_PLATFORM=offscreen PYTHONPATH="$source_dir/tests/editors:$source_dir/tests/editors/krita_driver" timeout 120 \
  kritarunner -s kritarunner_recolour -f main "$work/jobs.json" "$work/report.json" >"$work/krita.log" 2>&1 ||
  fail "kritarunner: $(tail -20 "$work/krita.log")"
/usr/bin/python3 - "$work/out/krita.png" "$work/out/command.png" "$(cat "$work/report.json")" <<'PY' || fail "Krita's result differs"
import sys
import numpy as np
from PIL import Image
assert "refused" not in sys.argv[3], sys.argv[3]
assert (np.asarray(Image.open(sys.argv[1])) == np.asarray(Image.open(sys.argv[2]))).all()
PY
printf '<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><rect id="r" width="9" height="9" style="fill:#0a641e"/></svg>\n' >"$work/in.svg"
timeout 120 dbus-run-session -- xvfb-run -a inkscape --batch-process \
  --actions="select-all:all;org.tarnvik.blue.noprefs;export-filename:$work/out/inkscape.svg;export-plain-svg;export-do" \
  "$work/in.svg" >"$work/inkscape.log" 2>&1 || fail "inkscape: $(tail -20 "$work/inkscape.log")"
grep -q 'fill:#0a3764' "$work/out/inkscape.svg" || fail "Inkscape did not run the packaged extension: $(cat "$work/out/inkscape.svg")"

# ImageMagick finds the packaged filter module in its own filter folder, with no variable set.
env -u MAGICK_CODER_FILTER_PATH convert-im6.q16 "$source_dir/tests/fixtures/odd-width-alpha.png" -process tarnvik \
  "$work/out/magick.png" >"$work/magick.log" 2>&1 || fail "convert: $(cat "$work/magick.log")"
# darktable finds the packaged script in its lua folder, and the script the packaged command.
darktable_export() {  # OUT [LUA]
  rm -rf "$work/darktable"
  mkdir -p "$work/darktable"
  (cd "$work/out" && darktable-cli "$source_dir/tests/fixtures/odd-width-alpha.png" "$1" --core --library :memory: \
    --configdir "$work/darktable" --disable-opencl ${2:+--luacmd "$2"}) >"$work/darktable.log" 2>&1 ||
    fail "darktable-cli: $(cat "$work/darktable.log")"
}
darktable_export darktable-plain.png
darktable_export darktable.png 'require "tarnvik_blue"'
! grep -q 'Tarnvik blue' "$work/darktable.log" || fail "the packaged darktable script: $(cat "$work/darktable.log")"
tarnvik -q "$work/out/darktable-plain.png" "$work/out/darktable-command.png"
/usr/bin/python3 - "$work/out" <<'PY' || fail "ImageMagick's or darktable's result differs from the command's"
import sys
import numpy as np
from PIL import Image
out = sys.argv[1]
pixels = lambda name: np.asarray(Image.open(f"{out}/{name}").convert("RGBA"))  # ImageMagick may write a palette
same = lambda a, b: pixels(a).shape == pixels(b).shape and (pixels(a) == pixels(b)).all()
assert same("magick.png", "command.png"), "ImageMagick"
assert same("darktable.png", "darktable-command.png"), "darktable"
PY

dpkg --purge "${packages[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$work/dpkg.log")"
after=$(snapshot)
[ "$after" = "$before" ] || fail "the purge left: $(diff <(echo "$before") <(echo "$after"))"
echo "check_editor_packages: installed, used and purged without a trace"
