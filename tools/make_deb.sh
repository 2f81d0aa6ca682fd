#!/usr/bin/env bash
# Builds the Debian package from a built tree: every install component in it, each where its
# programs look, with the dependencies dpkg-shlibdeps finds. Usage: make_deb.sh BUILD_DIR VERSION OUT_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
version=$2
mkdir -p "$3"
out_dir=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# Where each component goes: the command's parts under /usr, each plug-in relative to the folder
# its host loads plug-ins from (Debian's gimp, libgegl and frei0r-plugins use these).
prefix_of() {
  case $1 in
    command|module|dev) echo /usr ;;
    gimp) echo /usr/lib/gimp/2.0/plug-ins ;;
    gegl) echo "/usr/lib/$multiarch/gegl-0.4" ;;
    frei0r) echo /usr/lib/frei0r-1 ;;
    python3) echo /usr/lib/python3/dist-packages ;;
    *) echo "make_deb.sh: no system folder known for install component '$1'; add it here" >&2; return 1 ;;
  esac
}

while read -r component; do
  [ -n "$component" ] || continue
  prefix=$(prefix_of "$component")
  DESTDIR="$stage" cmake --install "$build_dir" --component "$component" --prefix "$prefix" >/dev/null
done <"$build_dir/install-components.txt"
find "$stage/usr/share/man" -name '*.[0-9]' -exec gzip -9n {} +

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
mkdir -p "$work/debian" "$stage/DEBIAN"
printf 'Source: tarnvik\n\nPackage: tarnvik\nArchitecture: any\n' >"$work/debian/control"
mapfile -t binaries < <(find "$stage" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print)
depends=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# The Python package's extension is built for one Python version (its file name says which).
recommends=""
extension=$(find "$stage/usr/lib/python3" -name '_tarnvik.cpython-*.so' 2>/dev/null | head -1)
if [ -n "$extension" ]; then
  python=$(sed -E 's/.*cpython-([0-9])([0-9]+)-.*/\1.\2/' <<<"$(basename "$extension")")
  depends="$depends, python3 (>= $python~), python3 (<< ${python%.*}.$((${python#*.} + 1))), python3-numpy"
  recommends="python3-pil, python3-distributed"
fi
cat >"$stage/DEBIAN/control" <<CONTROL
Package: tarnvik
Version: $version
Architecture: $(dpkg-architecture -qDEB_HOST_ARCH)
Maintainer: Tarnvik developers <tarnvik@localhost>
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $depends
${recommends:+Recommends: $recommends
}Section: graphics
Priority: optional
Description: recolours images to hue 210 degrees, keeping saturation and value
 The tarnvik command recolours image files through the Tarnvik filter module (libvips reads
 and writes them); the package also holds the module, its host headers and pkg-config file,
 the plug-ins built with it, and the Python package tarnvik (numpy arrays,
 Pillow images, batches on Dask).
CONTROL
deb="$out_dir/tarnvik_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
fakeroot dpkg-deb --build "$stage" "$deb" >/dev/null
echo "$deb"
