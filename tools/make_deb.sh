#!/usr/bin/env bash
# Builds the Debian packages from a built tree, split the Debian way: each install component goes
# into the package and folder that install-folders.txt (cmake/InstallFolders.cmake) names, its
# binaries stripped, with the dependencies dpkg-shlibdeps finds plus, for the packages whose
# files drive the module, `tarnvik` of the same version. The aarch64 build's packages are for
# arm64: their libraries are not installed here, so their dependencies come from the shlibs
# entries of the arm64 packages in its sysroot (tools/arm64_sysroot.sh) instead.
# Usage: make_deb.sh BUILD_DIR VERSION OUT_DIR; prints the files made. The maintainer is
# DEBFULLNAME <DEBEMAIL>, as for Debian's own tools, else git's user.name <user.email>.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
version=$2
mkdir -p "$3"
out_dir=$(cd "$3" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sysroot=$(sed -n 's/^TARNVIK_ARM64_SYSROOT:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ -n "$sysroot" ]; then
  arch=arm64
  strip=llvm-strip-19  # the machine's strip reads its own architecture only
else
  arch=$(dpkg-architecture -qDEB_HOST_ARCH)
  strip=strip
fi

name=${DEBFULLNAME:-$(git -C "$source_dir" config user.name 2>/dev/null || true)}
email=${DEBEMAIL:-$(git -C "$source_dir" config user.email 2>/dev/null || true)}
if [ -z "$name" ] || [ -z "$email" ]; then
  echo "make_deb.sh: say who maintains the packages: DEBFULLNAME='Your Name' DEBEMAIL=you@example.org" >&2
  exit 1
fi
maintainer="$name <$email>"

# Each package's summary, section and long description (lines of at most 80 characters).
describe() {
  case $1 in
    tarnvik) cat <<'TEXT'
Section: graphics
Description: recolours images to hue 210 degrees, keeping saturation and value
 The tarnvik command recolours image files through the Tarnvik filter module,
 with libvips reading and writing them; the package holds the command, its
 manual page, the module and the libvips operation tarnvik_blue.
TEXT
    ;;
    libtarnvik-dev) cat <<'TEXT'
Section: libdevel
Description: host headers of the Tarnvik colour filter module
 C and C++ headers for programs that load the Tarnvik filter module at run
 time and call its filter objects, and a pkg-config file naming the module.
TEXT
    ;;
    gimp-plugin-tarnvik) cat <<'TEXT'
Section: graphics
Description: Tarnvik colour filter for GIMP 2.10 and GEGL
 Colors > Tarnvik Blue in GIMP 2.10, and the GEGL operation tarnvik:blue for
 on-canvas previews and the gegl command.
TEXT
    ;;
    frei0r-plugin-tarnvik) cat <<'TEXT'
Section: video
Description: Tarnvik colour filter as a frei0r video plug-in
 The frei0r filter tarnvik_blue, for ffmpeg, GStreamer and MLT (melt,
 Kdenlive, Shotcut), with the descriptions that name it Tarnvik Blue in
 Kdenlive (under Color and Image correction) and Shotcut.
TEXT
    ;;
    obs-plugin-tarnvik) cat <<'TEXT'
Section: video
Description: Tarnvik colour filter for OBS Studio
 The video filter Tarnvik Blue for any source or scene in OBS Studio, run on
 the GPU with the green levels the Tarnvik module gives every colour.
TEXT
    ;;
    python3-tarnvik) cat <<'TEXT'
Section: python
Description: Tarnvik colour filter for numpy arrays, Pillow images and Dask
 The Python 3 package tarnvik: recolour() for numpy arrays of any strides,
 recolour_image() for Pillow images, and tarnvik.dask, which recolours files
 with the tarnvik command on a Dask cluster.
TEXT
    ;;
    imagemagick-tarnvik) cat <<'TEXT'
Section: graphics
Enhances: imagemagick-6.q16
Description: Tarnvik colour filter as an ImageMagick 6 filter module
 The filter module tarnvik in ImageMagick's own filter folder, so that
 convert in.png -process tarnvik out.png and mogrify -process tarnvik
 recolour every image they read.
TEXT
    ;;
    darktable-tarnvik) cat <<'TEXT'
Section: graphics
Enhances: darktable
Description: Tarnvik colour filter as a darktable export step
 The darktable Lua script tarnvik_blue: with require "tarnvik_blue" in
 darktable's luarc, every exported file goes through the tarnvik command,
 keeping its name and metadata.
TEXT
    ;;
    krita-plugin-tarnvik) cat <<'TEXT'
Section: graphics
Description: Tarnvik colour filter for Krita 5
 Filter > Tarnvik Blue in Krita (a Python plug-in, enabled in Settings >
 Configure Krita > Python Plugin Manager): the active 8-bit RGB/Alpha paint
 layer, or the selection on it, recoloured into a new layer above it.
TEXT
    ;;
    inkscape-tarnvik) cat <<'TEXT'
Section: graphics
Description: Tarnvik colour filter for Inkscape 1.2
 Extensions > Color > Tarnvik Blue in Inkscape: fills, strokes, gradient stops
 and embedded PNG and JPEG bitmaps recoloured, the bitmaps embedded again as
 PNG.
TEXT
    ;;
    *) echo "make_deb.sh: no description for package '$1'; add one here" >&2; return 1 ;;
  esac
}

# The dependencies of binaries linked against the arm64 sysroot: each library they need
# (libvips.so.42 is "libvips 42") looked up in the sysroot's shlibs entries.
arm64_depends() {
  for binary; do
    llvm-readelf-19 -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  done | sort -u | while read -r soname; do
    awk -v name="${soname%%.so.*}" -v version="${soname##*.so.}" \
      '$1 == name && $2 == version { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' "$sysroot/.shlibs"
  done | sort -u | paste -sd, | sed 's/,/, /g'
}

# Python files are byte-compiled on install and their caches removed before removal, as
# dh_python3 has it, so that a purge leaves no __pycache__ behind.
python_maintainer_scripts() {  # PACKAGE DEBIAN_DIR FOLDER...
  local package=$1 control=$2
  shift 2
  printf '#!/bin/sh\nset -e\nif command -v py3compile >/dev/null 2>&1; then\n\tpy3compile -p %s %s\nfi\n' \
    "$package" "$*" >"$control/postinst"
  printf '#!/bin/sh\nset -e\nif command -v py3clean >/dev/null 2>&1; then\n\tpy3clean -p %s\nfi\n' \
    "$package" >"$control/prerm"
  chmod 755 "$control/postinst" "$control/prerm"
}

packages=()
declare -A folders  # each package's install folders
while read -r component package folder; do
  [ -n "$component" ] || continue
  [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
  folders[$package]+=" $folder"
  DESTDIR="$work/$package" cmake --install "$build_dir" --component "$component" --prefix "$folder" >/dev/null
done <"$build_dir/install-folders.txt"

date=$(date -R ${SOURCE_DATE_EPOCH:+-d "@$SOURCE_DATE_EPOCH"})
for package in "${packages[@]}"; do
  stage="$work/$package"
  # As dh_strip does: shared objects keep what they export, programs lose every symbol.
  find "$stage" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | while read -r binary; do
    case $binary in
      *.so) $strip --remove-section=.comment --remove-section=.note --strip-unneeded "$binary" ;;
      *) $strip --remove-section=.comment --remove-section=.note "$binary" ;;
    esac
  done
  [ -d "$stage/usr/share/man" ] && find "$stage/usr/share/man" -name '*.[0-9]' -exec gzip -9n {} +

  doc="$stage/usr/share/doc/$package"
  mkdir -p "$doc"
  {
    printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: Tarnvik\n\n'
    printf 'Files: *\nCopyright: %s\nLicense: Expat\n' "$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")"
    sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | sed 's/^$/./; s/^/ /'
  } >"$doc/copyright"
  printf '%s (%s) unstable; urgency=medium\n\n  * Tarnvik %s.\n\n -- %s  %s\n' \
    "$package" "$version" "$version" "$maintainer" "$date" | gzip -9n >"$doc/changelog.gz"

  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f ! -perm -u+x -exec chmod 644 {} +
  find "$stage" -type f -perm -u+x -exec chmod 755 {} +

  # dpkg-shlibdeps reads the package's name from a debian/control beside it.
  rm -rf "$work/debian"
  mkdir -p "$work/debian" "$stage/DEBIAN"
  printf 'Source: tarnvik\n\nPackage: %s\nArchitecture: any\n' "$package" >"$work/debian/control"
  mapfile -t binaries < <(find "$stage" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
  depends=""
  if [ ${#binaries[@]} -gt 0 ] && [ -n "$sysroot" ]; then
    depends=$(arm64_depends "${binaries[@]}")
  elif [ ${#binaries[@]} -gt 0 ]; then
    depends=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  fi
  [ "$package" = tarnvik ] || depends="tarnvik (= $version)${depends:+, $depends}"
  recommends=""
  # The extension is built for one Python version, which its file name says.
  extension=$(find "$stage" -name '_tarnvik.cpython-*.so' | head -1)
  if [ -n "$extension" ]; then
    python=$(basename "$extension" | sed -E 's/.*cpython-([0-9])([0-9]+)-.*/\1.\2/')
    depends="$depends, python3 (>= $python~), python3 (<< ${python%.*}.$((${python#*.} + 1))), python3-numpy"
    recommends="python3-pil, python3-distributed"
  fi
  # The plug-ins that Python hosts load run on the Python package.
  case $package in
    krita-plugin-tarnvik) depends="$depends, python3-tarnvik (= $version), krita (>= 1:5.1), python3-pyqt5" ;;
    inkscape-tarnvik) depends="$depends, python3-tarnvik (= $version), inkscape (>= 1.2), python3, python3-lxml, python3-pil" ;;
  esac
  [ -z "$(find "$stage" -name '*.py' -print -quit)" ] || python_maintainer_scripts "$package" "$stage/DEBIAN" ${folders[$package]}
  (cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
  {
    printf 'Package: %s\n' "$package"
    [ "$package" = tarnvik ] || printf 'Source: tarnvik\n'
    printf 'Version: %s\nArchitecture: %s\nMaintainer: %s\n' "$version" "$arch" "$maintainer"
    printf 'Installed-Size: %s\nDepends: %s\n' "$(du -sk "$stage/usr" | cut -f1)" "$depends"
    [ -z "$recommends" ] || printf 'Recommends: %s\n' "$recommends"
    printf 'Priority: optional\n'
    describe "$package"
  } >"$stage/DEBIAN/control"
  # Maintainer scripts and triggers, where a host's folder has them (frei0r/debian/...).
  for script in "$source_dir"/*/debian/"$package".*; do
    [ -f "$script" ] || continue
    install -m "$([ "${script##*.}" = triggers ] && echo 644 || echo 755)" "$script" "$stage/DEBIAN/${script##*.}"
  done
  deb="$out_dir/${package}_${version}_$arch.deb"
  dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
  echo "$deb"
done
