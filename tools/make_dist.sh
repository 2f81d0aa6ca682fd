#!/usr/bin/env bash
# Packs the Windows release: dist/Tarnvik-<version>-windows.zip with x86/ (for 32-bit hosts) and
# x64/ (for 64-bit hosts), each holding that build's DLL and the tarnvik command beside it, the
# interface headers both use under include/tarnvik/ (included as <tarnvik/...>, as installed on
# Linux), a README of its own (docs/windows-release.md, whose links all resolve inside the zip),
# the docs on tarnvik.exe and on hosts, and the LICENSE.
# Usage: make_dist.sh X86_BUILD_DIR X64_BUILD_DIR VERSION [OUT_DIR, default dist/]
set -euo pipefail
x86_build=$1 x64_build=$2 version=$3
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/Tarnvik-$version-windows"
out_dir=${4:-$root/dist}
mkdir -p "$folder/x86" "$folder/x64" "$folder/include" "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
cp "$x86_build/Tarnvik.dll" "$x86_build/tarnvik.exe" "$folder/x86/"
cp "$x64_build/Tarnvik.dll" "$x64_build/tarnvik.exe" "$folder/x64/"
cp "$root/docs/windows-release.md" "$folder/README.md"
cp "$root/LICENSE" "$folder/"
mkdir -p "$folder/docs" && cp "$root/docs/windows.md" "$root/docs/hosts.md" "$folder/docs/"
cp -r "$root/include/tarnvik" "$folder/include/"
archive="$out_dir/Tarnvik-$version-windows.zip"
rm -f "$archive"
(cd "$stage" && zip -qr "$archive" "Tarnvik-$version-windows")
echo "$archive"
