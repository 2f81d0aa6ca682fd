#!/usr/bin/env bash
# The aarch64 build's Debian packages, checked without installing them: tarnvik, libtarnvik-dev
# and frei0r-plugin-tarnvik for arm64, each file where the native packages put it, every program
# and library in them built for AArch64, lintian clean, each depending on what its files link.
# Usage: check_arm64_packages.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_arm64_packages: $*" >&2; exit 1; }

mapfile -t debs < <(DEBFULLNAME="Package Check" DEBEMAIL=check@tarnvik.example "$source_dir/tools/make_deb.sh" \
  "$build_dir" 0.1 "$work/deb")
made=$(printf '%s\n' "${debs[@]##*/}" | LC_ALL=C sort | paste -sd' ')
[ "$made" = "frei0r-plugin-tarnvik_0.1_arm64.deb libtarnvik-dev_0.1_arm64.deb tarnvik_0.1_arm64.deb" ] ||
  fail "make_deb.sh made: $made"
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
# Linked as the native packages are (relro, bindnow): lintian's informational tags name neither
# missing. (Fortify is left out of the check: plug-ins that call no checked function get the tag
# in either build.)
lintian -I --pedantic "${debs[@]}" >"$work/lintian-info.log" 2>&1 || true
! grep -E 'hardening-no-(bindnow|relro)' "$work/lintian-info.log" ||
  fail "the arm64 packages lack the hardening above"

deb() { echo "$work/deb/$1_0.1_arm64.deb"; }
contents() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | grep -v '^usr/share/doc/' | LC_ALL=C sort; }
expect_files() {  # PACKAGE FILE...: exactly these files, besides its copyright and changelog
  local package=$1
  shift
  [ "$(contents "$package")" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] || fail "$package holds: $(contents "$package")"
}
vips_series=$(PKG_CONFIG_SYSROOT_DIR= PKG_CONFIG_LIBDIR="$build_dir/sysroot/usr/lib/aarch64-linux-gnu/pkgconfig" \
  pkg-config --modversion vips | cut -d. -f1,2)
expect_files tarnvik usr/bin/tarnvik usr/lib/aarch64-linux-gnu/tarnvik/Tarnvik.so usr/share/man/man1/tarnvik.1.gz \
  "usr/lib/aarch64-linux-gnu/vips-modules-$vips_series/vips-tarnvik.so"
expect_files libtarnvik-dev usr/include/tarnvik/filter_interface.h usr/include/tarnvik/filter_rows.h \
  usr/include/tarnvik/filter_slots.h usr/lib/aarch64-linux-gnu/pkgconfig/tarnvik.pc
expect_files frei0r-plugin-tarnvik usr/lib/frei0r-1/tarnvik_blue.so usr/libexec/frei0r-plugin-tarnvik/kdenlive-categories \
  usr/share/kdenlive/effects/frei0r_tarnvik_blue.xml usr/share/shotcut/qml/filters/tarnvik_blue/{meta_tarnvik_blue,ui}.qml

for file in "${debs[@]}"; do
  dpkg-deb -x "$file" "$work/root"
done
elves=0
while read -r file; do
  head -c 4 "$file" | grep -q ELF || continue
  readelf -h "$file" | grep -q 'Machine: *AArch64$' || fail "${file#"$work/root"} is not an AArch64 file"
  elves=$((elves + 1))
done < <(find "$work/root" -type f)
[ "$elves" -eq 4 ] || fail "$elves ELF files in the packages, not 4"

depends() { dpkg-deb -f "$(deb "$1")" Depends; }
for library in libvips42 libglib2.0-0 libexif12 libc6; do
  grep -q "$library" <<<"$(depends tarnvik)" || fail "tarnvik does not depend on $library: $(depends tarnvik)"
done
[ "$(depends libtarnvik-dev)" = "tarnvik (= 0.1)" ] || fail "libtarnvik-dev depends on $(depends libtarnvik-dev)"
grep -q '^tarnvik (= 0.1), .*libc6' <<<"$(depends frei0r-plugin-tarnvik)" ||
  fail "frei0r-plugin-tarnvik depends on $(depends frei0r-plugin-tarnvik)"
echo "check_arm64_packages: the arm64 packages hold what they should"
