#!/usr/bin/env bash
# Packs the Windows release: dist/Tarnvik-<version>-win32.zip with the DLL, the tarnvik command
# beside it, the interface headers under include/tarnvik/ (included as <tarnvik/...>, as
# installed on Linux), the README and the docs on tarnvik.exe and on hosts. Usage: make_dist.sh BUILD_DIR VERSION
set -euo pipefail
build_dir=$1
version=$2
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/Tarnvik-$version-win32"
mkdir -p "$folder/include" "$root/dist"
cp "$build_dir/Tarnvik.dll" "$build_dir/tarnvik.exe" "$root/README.md" "$folder/"
mkdir -p "$folder/docs" && cp "$root/docs/windows.md" "$root/docs/hosts.md" "$folder/docs/"
cp -r "$root/include/tarnvik" "$folder/include/"
archive="$root/dist/Tarnvik-$version-win32.zip"
rm -f "$archive"
(cd "$stage" && zip -qr "$archive" "Tarnvik-$version-win32")
echo "$archive"
