#!/usr/bin/env bash
# Unpacks Debian's arm64 packages of what the aarch64 build needs beyond the C and C++ runtimes
# (libvips, libexif, zlib, libtiff, Google Benchmark, the frei0r header) into a private sysroot. Installed as
# multiarch packages they cannot be: apt would remove amd64 -dev packages (libvips-dev among
# them) to make room for libvips-dev:arm64.
# The vips command comes too, for the tests of the libvips operation.
# Usage: arm64_sysroot.sh SYSROOT. Does nothing when SYSROOT holds this package list already.
set -euo pipefail
sysroot=$1

# Headers, pkg-config files and link names; their dependencies are not fetched, only what the
# runtime libraries below need. (The frei0r header's package is the same on every architecture.)
dev_packages=(libvips-dev:arm64 libwebp-dev:arm64 libglib2.0-dev:arm64 libexif-dev:arm64 zlib1g-dev:arm64 libtiff-dev:arm64 liblcms2-dev:arm64 libbenchmark-dev:arm64 frei0r-plugins-dev)
runtime_packages=(libvips42 libexif12 libbenchmark1debian libvips-tools)
stamp="$sysroot/.packages"
wanted="${dev_packages[*]} ${runtime_packages[*]}"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -f "$sysroot/.shlibs" ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "arm64_sysroot.sh: apt knows no arm64 packages; tools/install_dependencies.sh adds the architecture" >&2
  exit 1
fi

# Every arm64 package the runtime libraries need, down to the C library: the sysroot is also the
# root qemu runs the programs in.
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${runtime_packages[@]/%/:arm64}" | grep -E '^[a-z0-9][^ ]*:arm64$' | sort -u)
rm -rf "$sysroot"
mkdir -p "$sysroot/.debs"
(cd "$sysroot/.debs" && apt-get download -q "${dev_packages[@]}" "${closure[@]}" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
count=0
shopt -s nullglob
# Each package's shlibs entries (library, version, dependency) are kept for tools/make_deb.sh,
# which turns the libraries an arm64 package links into its dependencies with them.
: >"$sysroot/.shlibs"
for deb in "$sysroot"/.debs/*.deb; do
  dpkg-deb -x "$deb" "$sysroot"
  dpkg-deb --info "$deb" shlibs >>"$sysroot/.shlibs" 2>/dev/null || true
  count=$((count + 1))
done
[ "$count" -ge $((${#closure[@]} + ${#dev_packages[@]})) ] || { echo "arm64_sysroot.sh: only $count packages downloaded" >&2; exit 1; }
rm -rf "$sysroot/.debs"

# Links are dynamic here: the private requirements (static links only) name -dev packages the
# sysroot leaves out, so they are dropped.
sed -i '/^Requires.private:/d' "$sysroot"/usr/lib/aarch64-linux-gnu/pkgconfig/*.pc "$sysroot"/usr/share/pkgconfig/*.pc 2>/dev/null || true
# Absolute symbolic links point into the machine's root; make them point inside the sysroot.
find "$sysroot" -type l -lname '/*' | while read -r link; do
  ln -sfn "$sysroot$(readlink "$link")" "$link"
done
echo "$wanted" >"$stamp"
echo "arm64 sysroot: $count packages in $sysroot"
