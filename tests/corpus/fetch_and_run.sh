#!/bin/bash
# Other projects' own test images, from their Debian source packages, run through the command:
# fetch_and_run.sh WORK COMMAND [ARGUMENTS...]. The upstream tarballs are kept in WORK/sources
# and fetched only when missing (apt's Debian list gets deb-src for that, which needs root); a
# fetch that fails fails the test with apt's reason. The images are taken from the tarballs by
# their content, and each is run as run_corpus.py says.
set -euo pipefail
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
# Source package: the projects whose test images it carries (PngSuite travels with libpng;
# Debian has no package of its own for it).
packages=(libpng1.6 libspng libjpeg-turbo tiff giflib libwebp gdk-pixbuf libgd2 vips libavif libheif openjpeg2)
sources=$work/sources
mkdir -p "$sources"

missing=()
for package in "${packages[@]}"; do
  compgen -G "$sources/${package}_*.orig.tar.*" >/dev/null || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  list=/etc/apt/sources.list.d/debian.sources
  if ! grep -q '^Types:.*deb-src' "$list" 2>/dev/null; then
    if [ "$(id -u)" != 0 ] || [ ! -w "$list" ]; then
      echo "FAILED: fetching ${missing[*]} needs deb-src in $list, which only root can add" >&2
      exit 1
    fi
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$list"
  fi
  if ! apt-cache showsrc "${missing[0]}" 2>/dev/null | grep -q '^Package:'; then
    apt-get -o DPkg::Lock::Timeout=900 update -qq >"$work/apt-update.log" 2>&1 ||
      { echo "FAILED: apt-get update: $(tail -3 "$work/apt-update.log")" >&2; exit 1; }
  fi
  for package in "${missing[@]}"; do
    # Into a folder of its own, moved in whole, so that a fetch cut short leaves nothing to reuse.
    partial=$(mktemp -d "$sources/.fetch-XXXXXX")
    if ! (cd "$partial" && apt-get source --download-only "$package") >"$work/fetch-$package.log" 2>&1; then
      echo "FAILED: apt-get source --download-only $package: $(tail -3 "$work/fetch-$package.log")" >&2
      rm -rf "$partial"
      exit 1
    fi
    mv "$partial"/*.orig.tar.* "$sources"/
    rm -rf "$partial"
  done
fi

exec /usr/bin/python3 "$here/run_corpus.py" "$sources" "$work/run" "$@"
