#!/usr/bin/env bash
# Packs the Windows release: dist/Tarnvik-<version>-windows.zip with x86/ (for 32-bit hosts) and
# x64/ (for 64-bit hosts), each holding that build's DLL, the tarnvik command beside it and the
# interface headers, and the README at the top.
# Usage: make_dist.sh X86_BUILD_DIR X64_BUILD_DIR VERSION
set -euo pipefail
x86_build=$1 x64_build=$2 version=$3
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/Tarnvik-$version-windows"
mkdir -p "$root/dist"
for arch in x86 x64; do
  build=$x86_build
  [ "$arch" = x64 ] && build=$x64_build
  mkdir -p "$folder/$arch"
  cp "$build/Tarnvik.dll" "$build/tarnvik.exe" "$root/plugin/filter_interface.h" "$root/plugin/filter_rows.h" \
    "$root/plugin/filter_slots.h" "$folder/$arch/"
done
cp "$root/README.md" "$folder/"
archive="$root/dist/Tarnvik-$version-windows.zip"
rm -f "$archive"
(cd "$stage" && zip -qr "$archive" "Tarnvik-$version-windows")
echo "$archive"
