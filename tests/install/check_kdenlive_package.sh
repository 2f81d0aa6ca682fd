#!/usr/bin/env bash
# frei0r-plugin-tarnvik's maintainer scripts, run by dpkg in a root of the test's own beside a
# stand-in kdenlive-data that holds only Kdenlive's effect categories file (tests/install/kdenlive/):
# Kdenlive's file gains Tarnvik Blue in "Color and Image correction" whichever package comes
# first, follows kdenlive-data's upgrades and removal, and purging the package leaves the root
# exactly as kdenlive-data alone left it. lintian checks the package too.
# Usage: check_kdenlive_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$2
work=$(realpath "$(mktemp -d)")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "check_kdenlive_package: $*" >&2; exit 1; }
categories=usr/share/kdenlive/kdenliveeffectscategory.rc
fixture="$source_dir/tests/install/kdenlive/kdenliveeffectscategory.rc"

DEBFULLNAME="Install Check" DEBEMAIL=check@tarnvik.example "$source_dir/tools/make_deb.sh" "$build_dir" 0.1 "$work/deb" >/dev/null
plugin=$(ls "$work"/deb/frei0r-plugin-tarnvik_0.1_*.deb)
lintian --fail-on error,warning "$plugin" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"

# An empty package NAME VERSION (a stand-in for what the root lacks); prints its file.
stand_in() {
  local stage="$work/$1-$2"
  mkdir -p "$stage/DEBIAN"
  printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Install Check <check@tarnvik.example>\nDescription: stand-in\n' \
    "$1" "$2" >"$stage/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$stage" "$work/$1_$2_all.deb" >/dev/null
  echo "$work/$1_$2_all.deb"
}
# kdenlive-data VERSION, its categories file made by the sed expression SCRIPT from the fixture.
kdenlive_data() {
  mkdir -p "$work/kdenlive-data-$1/$(dirname $categories)"
  sed "$2" "$fixture" >"$work/kdenlive-data-$1/$categories"
  stand_in kdenlive-data "$1"
}
old_data=$(kdenlive_data 1 '')
new_data=$(kdenlive_data 2 's/frei0r.tint0r/frei0r.tint0r,frei0r.colorize/')
# What the plug-in depends on, each at the version it asks for: dpkg runs no trigger of a package
# whose dependencies are missing.
mapfile -t dependencies < <(dpkg-deb -f "$plugin" Depends | tr ',' '\n' |
  sed -nE 's/^ *([a-z0-9.+-]+) \([<>=]+ ([^)]+)\).*/\1 \2/p' | while read -r name version; do stand_in "$name" "$version"; done)

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# dpkg ACTION PACKAGE in the root, then the pending triggers, as apt-get runs them.
in_root() {
  local pass
  for pass in "$*" "--configure --pending"; do
    # shellcheck disable=SC2086
    DPKG_ROOT='' dpkg --root="$root" --force-script-chrootless --log=/dev/null $pass >>"$work/dpkg.log" 2>&1 ||
      fail "dpkg $pass: $(cat "$work/dpkg.log")"
  done
}
tree() { (cd "$root" && find usr -printf '%y %m %p\n' 2>/dev/null | LC_ALL=C sort; md5sum "$categories" 2>/dev/null || true); }
# The file Kdenlive reads holds kdenlive-data's VERSION with the effect first in the colour group.
expect_categories() {
  local expected
  expected=$(sed 's/<group list="invert,/<group list="frei0r.tarnvik_blue,invert,/' "$work/kdenlive-data-$1/$categories")
  [ "$(cat "$root/$categories")" = "$expected" ] || fail "$2: Kdenlive's categories: $(diff <(echo "$expected") "$root/$categories")"
  cmp -s "$root/$categories.distrib" "$work/kdenlive-data-$1/$categories" || fail "$2: kdenlive-data's own file is not kept aside"
}

in_root -i "${dependencies[@]}"
# kdenlive-data first, then the plug-in, an upgrade of kdenlive-data, and the purge.
in_root -i "$old_data"
before=$(tree)
in_root -i "$plugin"
expect_categories 1 "installed after kdenlive-data"
[ -f "$root/usr/share/kdenlive/effects/frei0r_tarnvik_blue.xml" ] || fail "no Kdenlive effect description"
[ -f "$root/usr/share/shotcut/qml/filters/tarnvik_blue/meta_tarnvik_blue.qml" ] || fail "no Shotcut filter description"
in_root -i "$new_data"
expect_categories 2 "kdenlive-data upgraded"
in_root --purge frei0r-plugin-tarnvik
before=${before/$(md5sum "$work/kdenlive-data-1/$categories" | cut -d' ' -f1)/$(md5sum "$work/kdenlive-data-2/$categories" | cut -d' ' -f1)}
[ "$(tree)" = "$before" ] || fail "the purge left: $(diff <(echo "$before") <(tree))"
[ -z "$(dpkg-divert --root="$root" --list)" ] || fail "a diversion is left: $(dpkg-divert --root="$root" --list)"

# The plug-in first, then kdenlive-data, its removal, and the purge: nothing left.
in_root --purge kdenlive-data
in_root -i "$plugin"
[ ! -e "$root/$categories" ] || fail "a categories file without Kdenlive"
in_root -i "$old_data"
expect_categories 1 "kdenlive-data installed after the plug-in"
in_root --purge kdenlive-data
[ ! -e "$root/$categories" ] && [ ! -e "$root/$categories.distrib" ] || fail "Kdenlive's categories outlive kdenlive-data"
in_root --purge frei0r-plugin-tarnvik
[ -z "$(tree)" ] || fail "the purge left: $(tree)"
[ -z "$(dpkg-divert --root="$root" --list)" ] || fail "a diversion is left: $(dpkg-divert --root="$root" --list)"
echo "check_kdenlive_package: all checks passed"
