#!/usr/bin/env bash
# Builds the Debian package from a built tree: every install component in it, each where its
# programs look, with the dependencies dpkg-shlibdeps finds (for the aarch64 build, the shlibs
# entries of the arm64 packages it was linked against). Usage: make_deb.sh BUILD_DIR VERSION OUT_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
version=$2
mkdir -p "$3"
out_dir=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
sysroot=$(sed -n 's/^TARNVIK_ARM64_SYSROOT:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ -n "$sysroot" ]; then
  arch=arm64
else
  arch=$(dpkg-architecture -qDEB_HOST_ARCH)
fi
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)

# Where each component goes: the command's parts under /usr, each plug-in relative to the folder
# its host loads plug-ins from (Debian's gimp, libgegl and frei0r-plugins use these).
prefix_of() {
  case $1 in
    command|module|dev) echo /usr ;;
    gimp) echo /usr/lib/gimp/2.0/plug-ins ;;
    gegl) echo "/usr/lib/$multiarch/gegl-0.4" ;;
    frei0r) echo /usr/lib/frei0r-1 ;;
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

# The arm64 libraries are not installed, so dpkg-shlibdeps cannot look them up: each library the
# binaries need (libvips.so.42 is "libvips 42") is found in the sysroot's shlibs entries instead.
arm64_depends() {
  for binary in "${binaries[@]}"; do
    llvm-readelf-19 -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  done | sort -u | while read -r soname; do
    awk -v name="${soname%%.so.*}" -v version="${soname##*.so.}" \
      '$1 == name && $2 == version { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' "$sysroot/.shlibs"
  done | sort -u | paste -sd, | sed 's/,/, /g'
}
if [ -n "$sysroot" ]; then
  depends=$(arm64_depends)
else
  depends=$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
fi
cat >"$stage/DEBIAN/control" <<CONTROL
Package: tarnvik
Version: $version
Architecture: $arch
Maintainer: Tarnvik developers <tarnvik@localhost>
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $depends
Section: graphics
Priority: optional
Description: recolours images to hue 210 degrees, keeping saturation and value
 The tarnvik command recolours image files through the Tarnvik filter module (libvips reads
 and writes them); the package also holds the module, its host headers and pkg-config file,
 and the plug-ins built with it.
CONTROL
deb="$out_dir/tarnvik_${version}_$arch.deb"
fakeroot dpkg-deb --build "$stage" "$deb" >/dev/null
echo "$deb"
