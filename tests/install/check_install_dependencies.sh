#!/usr/bin/env bash
# The dependency step of each make target, on a machine where nothing is installed yet: stand-ins
# for apt-get, dpkg and the lock listing record what would be done, and the checks say which
# parts each target asks for, that the native part pulls in no cross or browser packages and adds
# no architecture, and that a held package lock is waited for with a line saying who holds it.
# Usage: check_install_dependencies.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
script="$source_dir/tools/install_dependencies.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install_dependencies: $*" >&2; exit 1; }

# The stand-ins: nothing installed, no foreign architecture, every call logged.
mkdir -p "$work/bin"
# Nothing is installed, but for the packages PENDING names, whose triggers are still pending.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for package in $PENDING; do  # called as dpkg-query -W -f=FORMAT PACKAGE
  [ "$package" = "$3" ] && { printf 'install ok triggers-pending'; exit 0; }
done
exit 1
EOF
cat >"$work/bin/dpkg" <<'EOF'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] && exit 0
echo "dpkg $*" >>"$CALLS"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
# Holds dpkg's lock for as many listings as LOCK_HELD_FOR says, then frees it.
cat >"$work/bin/lslocks" <<'EOF'
#!/bin/sh
count=$(cat "$LOCK_COUNT" 2>/dev/null || echo 0)
echo $((count + 1)) >"$LOCK_COUNT"
[ "$count" -lt "${LOCK_HELD_FOR:-0}" ] && echo "unattended-upgr 4242 /var/lib/dpkg/lock-frontend"
echo "wineserver 17 /tmp/wine-x/lock"
EOF
cat >"$work/bin/sleep" <<'EOF'
#!/bin/sh
exit 0
EOF
chmod +x "$work/bin/"*
export CALLS="$work/calls" LOCK_COUNT="$work/lock-count"
run() { rm -f "$CALLS" "$LOCK_COUNT"; touch "$CALLS"; PATH="$work/bin:$PATH" "$script" "$@" >"$work/out" 2>&1; }

# Each part: packages it must ask for and packages it must leave alone.
while IFS='|' read -r parts wanted unwanted architecture; do
  run $parts || fail "'$parts' failed: $(cat "$work/out")"
  installed=" $(grep '^apt-get .* install ' "$CALLS" | sed 's/.*--no-install-recommends //') "
  for package in $wanted; do
    [[ $installed == *" $package "* ]] || fail "'$parts' does not install $package: $installed"
  done
  for package in $unwanted; do
    [[ $installed != *" $package "* ]] || fail "'$parts' installs $package, which it does not need"
  done
  added=$(grep -o 'add-architecture [a-z0-9]*' "$CALLS" | cut -d' ' -f2 | tr '\n' ' ' || true)
  [ "$added" = "$architecture" ] || fail "'$parts' adds the architectures '$added', not '$architecture'"
done <<'EOF'
native|cmake libvips-dev python3-pybind11 gegl|wine32:i386 chromium qemu-user-static g++-mingw-w64-i686-posix clang-19 libopencv-dev|
gimp|gimp libgegl-dev cmake|libvips-dev wine32:i386 chromium|
wasm|clang-19 wasi-libc chromium cmake|wine32:i386 libvips-dev qemu-user-static|
windows|wine32:i386 g++-mingw-w64-i686-posix clang-19|chromium qemu-user-static libvips-dev|i386 
arm64|qemu-user-static libc6-dev-arm64-cross clang-19|wine32:i386 chromium libvips-dev|arm64 
native bench|libvips-dev libopencv-dev|wine32:i386|
all|libvips-dev wine32:i386 chromium qemu-user-static|libopencv-dev|arm64 i386 
EOF

# A part that does not exist is a usage error, and installs nothing.
if run nonesuch; then fail "an unknown part was accepted"; fi
[ ! -s "$CALLS" ] || fail "an unknown part still ran: $(cat "$CALLS")"

# Another apt holding the lock: one line naming it, then apt-get, told to wait for the lock too.
LOCK_HELD_FOR=3 run native || fail "the wait for the lock failed: $(cat "$work/out")"
[ "$(grep -c 'Waiting for unattended-upgr (process 4242) to release the package lock' "$work/out")" = 1 ] ||
  fail "no single line about the held lock: $(cat "$work/out")"
! grep -q wineserver "$work/out" || fail "a lock that is not apt's was taken for apt's"
grep -q 'apt-get -o DPkg::Lock::Timeout=[0-9]* .*install' "$CALLS" || fail "apt-get does not wait for the lock: $(cat "$CALLS")"

# A package whose triggers are pending (another dpkg run has yet to process them) is there:
# it is not installed again.
PENDING="libvips-dev man-db" run native || fail "native with pending triggers failed: $(cat "$work/out")"
installed=" $(grep '^apt-get .* install ' "$CALLS" | sed 's/.*--no-install-recommends //') "
[[ $installed != *" libvips-dev "* && $installed != *" man-db "* && $installed == *" cmake "* ]] ||
  fail "packages with pending triggers were installed again: $installed"

# The make targets ask for the parts their builds need; `make demo` and `make install` the native one alone.
while IFS='|' read -r target parts; do
  line=$(make -n -C "$source_dir" --no-print-directory "$target" 2>/dev/null | grep -m1 install_dependencies.sh || true)
  [ "${line#*install_dependencies.sh}" = " $parts" ] || fail "make $target runs '$line', not the parts '$parts'"
done <<'EOF'
demo|native
install|native
web|wasm
dist|windows
frei0r-install|native
gimp-install|gimp
deps|all
EOF
echo "check_install_dependencies: every part and target asks for what it needs"
