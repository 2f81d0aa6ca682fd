#!/usr/bin/env bash
# Builds the Debian package of a built tree and checks it: the files under /usr, each plug-in of
# the build in its host's system folder, every program and library for the package's
# architecture, the libraries it links as dependencies.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR ARCH (amd64 or arm64)
set -euo pipefail
build_dir=$1
source_dir=$2
arch=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

deb=$("$source_dir/tools/make_deb.sh" "$build_dir" 0.0 "$work")
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $arch"
contents=$(dpkg-deb -c "$deb")
expected=(usr/bin/tarnvik usr/lib/tarnvik/Tarnvik.so usr/include/tarnvik/filter_slots.h usr/lib/pkgconfig/tarnvik.pc
          usr/share/man/man1/tarnvik.1.gz)
grep -qx gimp "$build_dir/install-components.txt" && expected+=(usr/lib/gimp/2.0/plug-ins/tarnvik-blue/tarnvik-blue)
grep -qx frei0r "$build_dir/install-components.txt" && expected+=(usr/lib/frei0r-1/tarnvik_blue.so usr/lib/frei0r-1/Tarnvik.so)
for path in "${expected[@]}"; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package has no /$path"
done

declare -A machine=([amd64]="Advanced Micro Devices X86-64" [arm64]="AArch64")
dpkg-deb -x "$deb" "$work/files"
while read -r file; do
  if head -c 4 "$file" | grep -q ELF; then
    readelf -h "$file" | grep -q "Machine: *${machine[$arch]}\$" || fail "${file#"$work/files"} is not for $arch"
  fi
done < <(find "$work/files" -type f)

depends=$(dpkg-deb -f "$deb" Depends)
for library in libvips42 libc6; do
  grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
echo "check_package: $arch package checked"
