#!/usr/bin/env bash
# Installs the build to a temporary prefix and uses it as a user would: the command run from
# another folder, TARNVIK_MODULE, the man page, and a C host built from the installed files.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR FIXTURE_PNG
set -euo pipefail
build_dir=$1
source_dir=$2
fixture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/tarnvik lib/tarnvik/Tarnvik.so include/tarnvik/filter_interface.h include/tarnvik/filter_slots.h \
            include/tarnvik/filter_rows.h lib/pkgconfig/tarnvik.pc share/man/man1/tarnvik.1; do
  [ -f "$prefix/$file" ] || fail "the install has no $file"
done
[ -z "$(find "$prefix" -path '*gimp*' -o -name 'tarnvik-blue' -o -name 'tarnvik_blue.so')" ] || fail "a plain install put a plug-in in the prefix"

# From another folder, with nothing of the build tree on the way.
mkdir "$work/elsewhere"
cd "$work/elsewhere"
info=$(env -u TARNVIK_MODULE "$prefix/bin/tarnvik" --info) || fail "the installed command did not start: $info"
grep -qF "module: $prefix/bin/../lib/tarnvik/Tarnvik.so" <<<"$info" || fail "--info names another module: $info"
cp "$fixture" in.png
"$prefix/bin/tarnvik" in.png out.png || fail "the installed command did not recolour a file"
[ -s out.png ] || fail "no output"

# Every way of calling the installed command finds the installed module by the program's real
# path; a module planted in the current folder (a copy of the real one, so that it would load)
# is never taken.
installed_module="$prefix/bin/../lib/tarnvik/Tarnvik.so"
planted="$work/planted"
mkdir -p "$planted" "$work/links"
cp "$prefix/lib/tarnvik/Tarnvik.so" "$planted/Tarnvik.so"
cp "$prefix/lib/tarnvik/Tarnvik.so" "$prefix/Tarnvik.so"
ln -s "$prefix/bin/tarnvik" "$work/links/tarnvik"
calls=(
  "/|PATH=$prefix/bin:\$PATH tarnvik --info"
  "$planted|PATH=$prefix/bin:\$PATH tarnvik --info"
  "$planted|$work/links/tarnvik --info"
  "$prefix|./bin/tarnvik --info"
  "$prefix/bin|./tarnvik --info"
)
for call in "${calls[@]}"; do
  folder=${call%%|*}
  line=${call#*|}
  info=$(cd "$folder" && env -u TARNVIK_MODULE bash -c "$line" 2>&1) || fail "'$line' in $folder failed: $info"
  grep -qxF "module: $installed_module" <<<"$info" || fail "'$line' in $folder took another module: $info"
done
rm "$prefix/Tarnvik.so"

# TARNVIK_MODULE overrides the installed module, and a bad one is named once.
if message=$(TARNVIK_MODULE=/nonexistent/Tarnvik.so "$prefix/bin/tarnvik" --info 2>&1); then
  fail "TARNVIK_MODULE=/nonexistent was ignored: $message"
fi
[ "$(grep -o /nonexistent/Tarnvik.so <<<"$message" | wc -l)" -eq 1 ] || fail "the module path is not named once: $message"

# The command alone, without its module: the line says where it looked.
mkdir bin && cp "$prefix/bin/tarnvik" bin/
if message=$(env -u TARNVIK_MODULE bin/tarnvik --info 2>&1); then fail "ran without a module"; fi
grep -q "no filter module at .*bin/Tarnvik.so or .*lib/tarnvik/Tarnvik.so" <<<"$message" || fail "$message"

# The man page renders without warnings.
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tarnvik.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"

# A C host from the installed header and pkg-config file alone.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
module=$(pkg-config --variable=module tarnvik)
[ -f "$module" ] || fail "pkg-config's module variable names no file: $module"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o c_host "$source_dir/tests/install/c_host.c" -I"$source_dir/tests" \
  $(pkg-config --cflags tarnvik) -DTARNVIK_MODULE_FILE="\"$module\"" $(pkg-config --libs tarnvik) || fail "the C host did not build"
./c_host

# The Debian package: the same files under /usr, each plug-in of the build in its host's system
# folder, and the libraries it links as dependencies.
deb=$("$source_dir/tools/make_deb.sh" "$build_dir" 0.0 "$work/deb")
contents=$(dpkg-deb -c "$deb")
expected=(usr/bin/tarnvik usr/lib/tarnvik/Tarnvik.so usr/include/tarnvik/filter_slots.h usr/lib/pkgconfig/tarnvik.pc
          usr/share/man/man1/tarnvik.1.gz)
grep -qx gimp "$build_dir/install-components.txt" && expected+=(usr/lib/gimp/2.0/plug-ins/tarnvik-blue/tarnvik-blue)
grep -qx frei0r "$build_dir/install-components.txt" && expected+=(usr/lib/frei0r-1/tarnvik_blue.so usr/lib/frei0r-1/Tarnvik.so)
for path in "${expected[@]}"; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package has no /$path"
done
grep -q libvips42 <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the package does not depend on libvips"
echo "check_install: all checks passed"
