#!/usr/bin/env bash
# Installs the build as `make install`, the user installs of the plug-ins and the Debian packages
# do, and uses each as a user would: the command called every usual way (and never loading a
# module from the folder it is called from), TARNVIK_MODULE, the man page, a C host built from
# the installed files, the plug-ins finding the packaged module, lintian, and each uninstall
# leaving the folders exactly as they were.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR FIXTURE_PNG PLANTED_MODULE
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$2
fixture=$3
planted=$4  # a loadable module whose factory gives null: loading it anywhere shows
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }
tracked="$source_dir/tools/tracked_install.sh"
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
tree() { (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort); }

# `make install` into a prefix that already has some of its folders and a file of its own.
prefix="$work/prefix"
mkdir -p "$prefix/bin" "$prefix/share/man/man1" "$prefix/lib"
echo mine >"$prefix/bin/other-program"
before=$(tree "$prefix")
site="$prefix/$(cat "$build_dir/python-site.txt")"  # the Python package's, as `make install` has it
"$tracked" install "$prefix/share/tarnvik/installed-files.txt" "$build_dir" command="$prefix" module="$prefix" \
  dev="$prefix" python3="$site" python3-module="$site" >/dev/null
for file in bin/tarnvik "$libdir/tarnvik/Tarnvik.so" include/tarnvik/filter_interface.h include/tarnvik/filter_slots.h \
            include/tarnvik/filter_rows.h "$libdir/pkgconfig/tarnvik.pc" share/man/man1/tarnvik.1; do
  [ -f "$prefix/$file" ] || fail "the install has no $file"
done
[ -z "$(find "$prefix" -path '*gimp*' -o -name 'tarnvik-blue*' -o -name 'tarnvik_blue.so' -o -name 'vips-*')" ] ||
  fail "a plain install put a plug-in in the prefix"
installed_module="$prefix/$libdir/tarnvik/Tarnvik.so"  # --info and --version name it resolved

# Every usual way of calling the command finds the installed module, never one in the folder it
# is called from or the folder argv[0] names; each case has such a planted module in both.
mkdir -p "$work/elsewhere" "$work/links" "$work/decoy"
cp "$planted" "$work/elsewhere/Tarnvik.so"
cp "$planted" "$prefix/Tarnvik.so"
cp "$planted" "$work/decoy/Tarnvik.so"
ln -s "$prefix/bin/tarnvik" "$work/links/tarnvik"
ln -s ../prefix/bin/tarnvik "$work/links/relative-tarnvik"
cases=(
  "by name through PATH from /|/|env PATH=$prefix/bin:/usr/bin:/bin tarnvik"
  "by name through PATH from a folder with a planted module|$work/elsewhere|env PATH=$prefix/bin:/usr/bin:/bin tarnvik"
  "through a symbolic link in another folder|$work/elsewhere|$work/links/tarnvik"
  "through a relative symbolic link|$work/links|./relative-tarnvik"
  "as ./bin/tarnvik from the prefix|$prefix|./bin/tarnvik"
  "as ./tarnvik from its own folder|$prefix/bin|./tarnvik"
  "by full path|$work/elsewhere|$prefix/bin/tarnvik"
  "with argv[0] naming a folder with a planted module|$work/elsewhere|exec -a $work/decoy/tarnvik $prefix/bin/tarnvik"
)
cp "$fixture" "$work/in.png"
for row in "${cases[@]}"; do
  IFS='|' read -r name folder call <<<"$row"
  info=$(cd "$folder" && env -u TARNVIK_MODULE bash -c "$call --info" 2>&1) || fail "$name: did not start: $info"
  grep -qxF "module: $installed_module" <<<"$info" || fail "$name: --info names another module: $info"
  rm -f "$work/out.png"
  message=$(cd "$folder" && env -u TARNVIK_MODULE bash -c "$call '$work/in.png' '$work/out.png'" 2>&1) ||
    fail "$name: did not recolour a file: $message"
  [ -s "$work/out.png" ] || fail "$name: no output"
done
rm "$work/elsewhere/Tarnvik.so" "$prefix/Tarnvik.so"

# TARNVIK_MODULE overrides the installed module, and a bad one is named once.
if message=$(cd "$work/elsewhere" && TARNVIK_MODULE=/nonexistent/Tarnvik.so "$prefix/bin/tarnvik" --info 2>&1); then
  fail "TARNVIK_MODULE=/nonexistent was ignored: $message"
fi
[ "$(grep -o /nonexistent/Tarnvik.so <<<"$message" | wc -l)" -eq 1 ] || fail "the module path is not named once: $message"

# The command alone, without its module: the line says where it looked.
mkdir "$work/alone"
cp "$prefix/bin/tarnvik" "$work/alone/"
if message=$(cd "$work/elsewhere" && env -u TARNVIK_MODULE "$work/alone/tarnvik" --info 2>&1); then
  fail "ran without a module"
fi
grep -qF "no filter module at $work/alone/Tarnvik.so or $work/alone/../$libdir/tarnvik/Tarnvik.so" <<<"$message" ||
  fail "$message"

# The Python package from there, used from another folder: the module beside its extension, and
# tarnvik.dask's command the prefix's.
found=$(cd "$work/elsewhere" && env -u TARNVIK_MODULE -u TARNVIK_COMMAND PYTHONPATH="$site" /usr/bin/python3 -c \
  'import tarnvik, tarnvik.dask.command as c; print(tarnvik.module_info()["path"]); print(c.find_command())') ||
  fail "the installed Python package did not load: $found"
[ "$found" = "$site/tarnvik/Tarnvik.so"$'\n'"$prefix/bin/tarnvik" ] || fail "the Python package found: $found"

# The man page renders without warnings.
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tarnvik.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"

# A C host from the installed header and pkg-config file alone.
module=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --variable=module tarnvik)
[ "$module" = "$installed_module" ] || fail "pkg-config's module variable names $module, not $installed_module"
grep -qxF "module: $installed_module" <<<"$("$prefix/bin/tarnvik" --version)" || fail "--version names another module"
# shellcheck disable=SC2046
(cd "$work" && cc -std=c99 -Wall -Wextra -Werror -o c_host "$source_dir/tests/install/c_host.c" -I"$source_dir/tests" \
  $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags tarnvik) -DTARNVIK_MODULE_FILE="\"$module\"" \
  $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --libs tarnvik)) || fail "the C host did not build"
"$work/c_host"

# `make uninstall` leaves the prefix as it was: its own folders and file kept, the ones the
# install made gone, the byte-code Python wrote for the installed modules too. A second
# uninstall finds nothing to do.
(cd "$work/elsewhere" && env -u PYTHONDONTWRITEBYTECODE PYTHONPATH="$site" /usr/bin/python3 -c \
  'import tarnvik, tarnvik.dask, tarnvik.dask.command') || fail "the installed Python package did not import"
[ -n "$(find "$site/tarnvik/dask/__pycache__" -name 'command.*.pyc')" ] || fail "no byte-code was written to remove"
"$tracked" uninstall "$prefix/share/tarnvik/installed-files.txt" >/dev/null
[ "$(tree "$prefix")" = "$before" ] || fail "the uninstall left the prefix changed: $(diff <(echo "$before") <(tree "$prefix"))"
"$tracked" uninstall "$prefix/share/tarnvik/installed-files.txt" | grep -q "Nothing to remove" ||
  fail "a second uninstall did not say there was nothing to remove"

# The Debian packages: each component in its package, the module once, lintian clean, each
# package depending only on what its files need.
mapfile -t debs < <(DEBFULLNAME="Install Check" DEBEMAIL=check@tarnvik.example "$source_dir/tools/make_deb.sh" \
  "$build_dir" 0.1 "$work/deb")
[ ${#debs[@]} -eq 10 ] || fail "make_deb.sh made ${#debs[@]} packages: ${debs[*]}"
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports the lines above"
deb() { echo "$work/deb/$1_0.1_$(dpkg-architecture -qDEB_HOST_ARCH).deb"; }
contents() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort; }
expect_files() {  # PACKAGE FILE...: exactly these files, with its copyright and changelog
  local package=$1 expected
  shift
  expected=$(printf '%s\n' "$@" "usr/share/doc/$package/changelog.gz" "usr/share/doc/$package/copyright" | LC_ALL=C sort)
  [ "$(contents "$package")" = "$expected" ] || fail "$package holds: $(contents "$package")"
}
expect_files tarnvik usr/bin/tarnvik "usr/$libdir/tarnvik/Tarnvik.so" usr/share/man/man1/tarnvik.1.gz \
  "usr/$libdir/vips-modules-$(pkg-config --modversion vips | cut -d. -f1,2)/vips-tarnvik.so"
expect_files libtarnvik-dev usr/include/tarnvik/filter_interface.h usr/include/tarnvik/filter_rows.h \
  usr/include/tarnvik/filter_slots.h "usr/$libdir/pkgconfig/tarnvik.pc"
expect_files gimp-plugin-tarnvik usr/lib/gimp/2.0/plug-ins/tarnvik-blue/tarnvik-blue "usr/$libdir/gegl-0.4/tarnvik-blue.so"
expect_files frei0r-plugin-tarnvik usr/lib/frei0r-1/tarnvik_blue.so usr/libexec/frei0r-plugin-tarnvik/kdenlive-categories \
  usr/share/kdenlive/effects/frei0r_tarnvik_blue.xml usr/share/shotcut/qml/filters/tarnvik_blue/{meta_tarnvik_blue,ui}.qml
expect_files obs-plugin-tarnvik "usr/$libdir/obs-plugins/tarnvik-blue.so" usr/share/obs/obs-plugins/tarnvik-blue/tarnvik_blue.effect \
  usr/share/obs/obs-plugins/tarnvik-blue/locale/en-US.ini
magick_filters=usr/$libdir/ImageMagick-$(pkg-config --modversion MagickCore)/modules-Q16/filters
expect_files imagemagick-tarnvik "$magick_filters/tarnvik.so" "$magick_filters/tarnvik.la"
expect_files darktable-tarnvik usr/share/darktable/lua/tarnvik_blue.lua
python_site=usr/lib/python3/dist-packages/tarnvik
expect_files python3-tarnvik "$python_site"/{__init__,arrays,colour_profiles,images}.py "$python_site/srgb.icc" "$python_site"/dask/{__init__,__main__,command}.py \
  "$python_site/$(basename "$(ls "$build_dir"/python/tarnvik/_tarnvik.cpython-*.so)")"
expect_files krita-plugin-tarnvik usr/share/krita/pykrita/tarnvik_blue.desktop \
  usr/share/krita/pykrita/tarnvik_blue/{__init__,blue_layer,extension}.py
expect_files inkscape-tarnvik usr/share/inkscape/extensions/tarnvik_blue.{inx,py}
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
grep -q libvips42 <<<"$(depends tarnvik)" || fail "tarnvik does not depend on libvips: $(depends tarnvik)"
grep -qE 'gimp|gegl|babl' <<<"$(depends tarnvik)" && fail "tarnvik depends on GIMP: $(depends tarnvik)"
[ "$(depends libtarnvik-dev)" = "tarnvik (= 0.1)" ] || fail "libtarnvik-dev depends on $(depends libtarnvik-dev)"
grep -q 'libgimp2.0' <<<"$(depends gimp-plugin-tarnvik)" || fail "the GIMP plug-in's depends: $(depends gimp-plugin-tarnvik)"
grep -q 'python3-numpy' <<<"$(depends python3-tarnvik)" || fail "python3-tarnvik's depends: $(depends python3-tarnvik)"
grep -q 'libobs0' <<<"$(depends obs-plugin-tarnvik)" || fail "obs-plugin-tarnvik's depends: $(depends obs-plugin-tarnvik)"
grep -q 'libmagickcore-6.q16' <<<"$(depends imagemagick-tarnvik)" || fail "imagemagick-tarnvik: $(depends imagemagick-tarnvik)"
for package in gimp-plugin-tarnvik frei0r-plugin-tarnvik obs-plugin-tarnvik python3-tarnvik imagemagick-tarnvik darktable-tarnvik; do
  grep -q '^tarnvik (= 0.1)' <<<"$(depends $package)" || fail "$package does not depend on its module's package"
done
grep -qE 'gimp|gegl|babl|vips' <<<"$(depends frei0r-plugin-tarnvik)" && fail "frei0r-plugin-tarnvik: $(depends frei0r-plugin-tarnvik)"
for package in krita-plugin-tarnvik inkscape-tarnvik; do
  grep -q 'python3-tarnvik (= 0.1)' <<<"$(depends $package)" || fail "$package does not depend on the Python package"
done
for package in tarnvik libtarnvik-dev gimp-plugin-tarnvik frei0r-plugin-tarnvik obs-plugin-tarnvik python3-tarnvik krita-plugin-tarnvik \
               inkscape-tarnvik imagemagick-tarnvik darktable-tarnvik; do
  dpkg-deb --ctrl-tarfile "$(deb $package)" | tar -t | grep -qx './md5sums' || fail "$package has no md5sums"
done
# The Python package compiles its modules when configured and removes their byte-code before it
# is removed (py3compile and py3clean, as dh_python3 writes them); the command's, the headers' and
# the GIMP plug-in's packages have no scripts.
control="$work/control"
dpkg-deb -e "$(deb python3-tarnvik)" "$control"
grep -qE $'^\tpy3compile -p python3-tarnvik( |$)' "$control/postinst" && [ -x "$control/postinst" ] ||
  fail "python3-tarnvik's postinst: $(cat "$control/postinst" 2>&1)"
grep -qE $'^\tpy3clean -p python3-tarnvik( |$)' "$control/prerm" && [ -x "$control/prerm" ] ||
  fail "python3-tarnvik's prerm: $(cat "$control/prerm" 2>&1)"
sh -n "$control/postinst" && sh -n "$control/prerm" || fail "python3-tarnvik's scripts do not parse"
for package in tarnvik libtarnvik-dev gimp-plugin-tarnvik; do
  dpkg-deb --ctrl-tarfile "$(deb $package)" | tar -t | grep -qE '/(postinst|prerm)$' && fail "$package has maintainer scripts"
done

# The packages' files unpacked into one root: each plug-in, run by its host from there, finds
# the one module the packages hold.
root="$work/root"
for file in "${debs[@]}"; do dpkg-deb -x "$file" "$root"; done
[ "$(find "$root" -name Tarnvik.so | wc -l)" -eq 1 ] || fail "the packages hold Tarnvik.so more than once"
cd "$work"
env -u TARNVIK_MODULE FREI0R_PATH="$root/usr/lib/frei0r-1" ffmpeg -nostdin -hide_banner -loglevel error \
  -f lavfi -i smptebars=size=16x16 -vf format=rgba,frei0r=tarnvik_blue -frames:v 1 -y packaged.png ||
  fail "ffmpeg did not run the packaged frei0r plug-in"
env -u TARNVIK_MODULE GEGL_PATH="$root/usr/$libdir/gegl-0.4:$(pkg-config --variable=pluginsdir gegl-0.4)" gegl "$work/in.png" -o packaged-gegl.png -- tarnvik:blue \
  >gegl.log 2>&1 && ! grep -q 'tarnvik:blue:' gegl.log || fail "gegl did not run the packaged operation: $(cat gegl.log)"
# OBS Studio (see tests/obs/obs_session.py: Xvfb, and a network of its own for obs-websocket)
# loads the packaged plug-in and data, and the plug-in the packaged module.
obs_log() {  # FOLDER [PLUGIN] with OBS's environment after them
  local folder=$1 plugin=${2:-}
  shift 2
  env "$@" unshare --net sh -c "ip link set lo up && exec /usr/bin/python3 '$source_dir/tests/obs/obs_session.py' '$folder' $plugin"
}
log=$(obs_log "$work/obs-package" "" -u TARNVIK_MODULE OBS_PLUGINS_PATH="$root/usr/$libdir/obs-plugins" \
  OBS_PLUGINS_DATA_PATH="$root/usr/share/obs/obs-plugins" 2>&1) || fail "OBS with the packaged plug-in: $log"
grep -qF "[tarnvik-blue] green lookup made by $root/usr/$libdir/obs-plugins/../tarnvik/Tarnvik.so" <<<"$log" ||
  fail "OBS did not run the packaged plug-in with the packaged module: $log"
# The Python package finds the packaged module, and tarnvik.dask the packaged command.
found=$(env -u TARNVIK_MODULE -u TARNVIK_COMMAND PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
  'import tarnvik, tarnvik.dask.command as c; print(tarnvik.module_info()["path"]); print(c.find_command())') ||
  fail "the packaged Python package did not load: $found"
[ "$(realpath "$(head -1 <<<"$found")")" = "$root/usr/$libdir/tarnvik/Tarnvik.so" ] &&
  [ "$(tail -1 <<<"$found")" = "$root/usr/bin/tarnvik" ] || fail "the packaged Python package found: $found"
# libvips looks in $VIPSHOME/<last part of its libdir>/vips-modules-8.14.
env -u TARNVIK_MODULE VIPSHOME="$root/usr/lib" vips tarnvik_blue "$work/in.png" packaged-vips.png ||
  fail "vips did not run the packaged operation"
# GIMP runs the packaged plug-in (linked into a private profile GIMP made) with that module.
gimp_home="$work/gimp-home"
mkdir -p "$gimp_home"
gimp() { env -u GIMP2_DIRECTORY -u XDG_CONFIG_HOME -u TARNVIK_MODULE HOME="$gimp_home" gimp-console-2.10 -i "$@" </dev/null; }
gimp -b '(gimp-quit 0)' >gimp.log 2>&1 || fail "GIMP did not start: $(cat gimp.log)"
ln -s "$root/usr/lib/gimp/2.0/plug-ins/tarnvik-blue" "$gimp_home/.config/GIMP/2.10/plug-ins/tarnvik-blue"
gimp -b "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$work/in.png\" \"in.png\")))
                (layer (car (gimp-image-get-active-drawable image))))
           (gimp-message (if (catch #f (plug-in-tarnvik-blue RUN-NONINTERACTIVE image layer) #t)
                             \"tarnvik-test: ran\" \"tarnvik-test: failed\")))" -b '(gimp-quit 0)' >gimp.log 2>&1 ||
  fail "GIMP with the packaged plug-in: $(cat gimp.log)"
grep -q "tarnvik-test: ran" gimp.log || fail "the packaged GIMP plug-in did not run: $(cat gimp.log)"

# The user installs of the plug-ins: put down and removed again exactly; refused, changing
# nothing, while the packaged copy is there, unless FORCE=1.
home="$work/home"
mkdir -p "$home/.config/GIMP/2.10/plug-ins" "$home/.local/share"
echo mine >"$home/.config/GIMP/2.10/plug-ins/other"
before=$(tree "$home")
# A plug-in that tracked_install.sh puts down: RECORD install|uninstall COMPONENT=PREFIX...
tracked_user_install() {
  local record=$1 action=$2
  shift 2
  if [ "$action" = install ]; then
    "$tracked" install "$record" "$build_dir" "$@"
  else
    "$tracked" uninstall "$record"
  fi
}
magick_user="$home/.local/lib/ImageMagick-6/filters"
user_install() {  # gimp|frei0r|obs|krita|inkscape|imagemagick install|uninstall
  case $1 in
    krita|inkscape) env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u INKSCAPE_PROFILE_DIR HOME="$home" \
            "$source_dir/tools/editor_install.sh" "$1" $([ "$2" = uninstall ] && echo --uninstall || echo "$build_dir") ;;
    gimp) env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u GIMP2_DIRECTORY HOME="$home" "$source_dir/tools/gimp_install.sh" \
            $([ "$2" = uninstall ] && echo --uninstall || echo "$build_dir") ;;
    frei0r) tracked_user_install "$home/.frei0r-1/tarnvik/installed-files.txt" "$2" frei0r="$home/.frei0r-1/lib" \
              frei0r-module="$home/.frei0r-1/lib" kdenlive="$home/.local/share/kdenlive" \
              kdenlive-user-categories="$home/.local/share/kdenlive" ;;
    obs) tracked_user_install "$obs_user_dir/installed-files.txt" "$2" obs="$obs_user_dir/bin/64bit" \
           obs-module="$obs_user_dir/bin/64bit" obs-data="$obs_user_dir/data" ;;
    imagemagick) tracked_user_install "$magick_user/tarnvik-installed-files.txt" "$2" imagemagick="$magick_user" \
                   imagemagick-module="$magick_user" ;;
  esac
}
obs_user_dir="$home/.config/obs-studio/plugins/tarnvik-blue"
for host in gimp frei0r obs krita inkscape imagemagick; do
  user_install $host install >"$work/user.log" 2>&1 || fail "$host user install: $(cat "$work/user.log")"
  [ "$(tree "$home")" != "$before" ] || fail "$host user install put nothing down"
  if [ $host = frei0r ]; then
    env -u TARNVIK_MODULE FREI0R_PATH="$home/.frei0r-1/lib" ffmpeg -nostdin -hide_banner -loglevel error \
      -f lavfi -i smptebars=size=16x16 -vf format=rgba,frei0r=tarnvik_blue -frames:v 1 -y user.png ||
      fail "ffmpeg did not run the user's frei0r plug-in"
    [ -f "$home/.local/share/kdenlive/effects/frei0r_tarnvik_blue.xml" ] || fail "no Kdenlive effect for the user"
    grep -q '<group list="frei0r.tarnvik_blue,' "$home/.local/share/kdenlive/kdenliveeffectscategory.rc" ||
      fail "Tarnvik Blue is in no Kdenlive category for the user"
  elif [ $host = obs ]; then
    log=$(obs_log "$work/obs-user" "$obs_user_dir" -u TARNVIK_MODULE 2>&1) || fail "OBS with the user's plug-in: $log"
    grep -qF "[tarnvik-blue] green lookup made by $obs_user_dir/bin/64bit/Tarnvik.so" <<<"$log" ||
      fail "OBS did not run the user's plug-in with the module beside it: $log"
  fi
  if [ $host = imagemagick ]; then
    env -u TARNVIK_MODULE MAGICK_CODER_FILTER_PATH="$magick_user:/$magick_filters" \
      convert-im6.q16 "$work/in.png" -process tarnvik -process analyze user-magick.png >magick.log 2>&1 &&
      [ ! -s magick.log ] || fail "convert did not run the user's filter module beside its own: $(cat magick.log)"
  fi
  user_install $host uninstall >"$work/user.log" 2>&1 || fail "$host user uninstall: $(cat "$work/user.log")"
  [ "$(tree "$home")" = "$before" ] || fail "$host user uninstall: $(diff <(echo "$before") <(tree "$home"))"
  TARNVIK_SYSTEM_ROOT=$root user_install $host install >"$work/user.log" 2>&1 || fail "$(cat "$work/user.log")"
  grep -q "The system already has this plug-in" "$work/user.log" || fail "$host: $(cat "$work/user.log")"
  [ "$(tree "$home")" = "$before" ] || fail "$host user install beside the package changed: $(tree "$home")"
  TARNVIK_SYSTEM_ROOT=$root FORCE=1 user_install $host install >"$work/user.log" 2>&1 || fail "$(cat "$work/user.log")"
  [ "$(tree "$home")" != "$before" ] || fail "$host user install with FORCE=1 put nothing down"
  user_install $host uninstall >/dev/null
done
[ -f "$home/.frei0r-1/lib/tarnvik_blue.so" ] && fail "the frei0r user install was not removed"
echo "check_install: all checks passed"
