#!/usr/bin/env bash
# Packs the Windows release: dist/Tarnvik-<version>-windows.zip with x86/ (for 32-bit hosts) and
# x64/ (for 64-bit hosts), each holding that build's DLL and the tarnvik command beside it, the
# interface headers both use under include/tarnvik/ (included as <tarnvik/...>, as installed on
# Linux), the README and the docs on tarnvik.exe and on hosts. Usage: make_dist.sh X86_BUILD_DIR X64_BUILD_DIR VERSION
set -euo pipefail
x86_build=$1 x64_build=$2 version=$3
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/Tarnvik-$version-windows"
mkdir -p "$folder/x86" "$folder/x64" "$folder/include" "$root/dist"
cp "$x86_build/Tarnvik.dll" "$x86_build/tarnvik.exe" "$folder/x86/"
cp "$x64_build/Tarnvik.dll" "$x64_build/tarnvik.exe" "$folder/x64/"
cp "$root/README.md" "$folder/"
mkdir -p "$folder/docs" && cp "$root/docs/windows.md" "$root/docs/hosts.md" "$folder/docs/"
cp -r "$root/include/tarnvik" "$folder/include/"
archive="$root/dist/Tarnvik-$version-windows.zip"
rm -f "$archive"
(cd "$stage" && zip -qr "$archive" "Tarnvik-$version-windows")
echo "$archive"
