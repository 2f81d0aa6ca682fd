#!/usr/bin/env bash
# Installs the GIMP 2.10 plug-in and the GEGL operation from a build tree into the user's own
# folders, where GIMP 2.10 and GEGL look for them, or removes what that install put down.
# Usage: gimp_install.sh BUILD_DIR | gimp_install.sh --uninstall
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)

# GIMP 2.10's profile: GIMP2_DIRECTORY (relative to the home folder unless absolute), else
# $XDG_CONFIG_HOME/GIMP/2.10, else ~/.config/GIMP/2.10.
if [ -n "${GIMP2_DIRECTORY:-}" ]; then
  case $GIMP2_DIRECTORY in /*) profile=$GIMP2_DIRECTORY ;; *) profile=$HOME/$GIMP2_DIRECTORY ;; esac
else
  profile=${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10
fi
# GEGL (and GIMP through it) loads the user's operations from $XDG_DATA_HOME/gegl-0.4/plug-ins.
gegl=${XDG_DATA_HOME:-$HOME/.local/share}/gegl-0.4
# Beside the plug-in, which GIMP does not start: it runs only executables.
record=$profile/plug-ins/tarnvik-blue/installed-files.txt

if [ "${1:-}" = --uninstall ]; then
  exec "$tools/tracked_install.sh" uninstall "$record"
fi
build=$1
"$tools/tracked_install.sh" check "$build" gimp gegl || { [ $? -eq 3 ] && exit 0; exit 1; }

# GIMP sets a profile up on its first start only when the folder is missing: one made here would
# lack its brushes, gradients and scripts. So GIMP makes it, and the plug-in goes in afterwards.
if [ ! -d "$profile" ]; then
  echo "GIMP 2.10 has not started for this user yet: letting it set up $profile first"
  log=$(mktemp)
  if ! gimp-console-2.10 -i -b '(gimp-quit 0)' </dev/null >"$log" 2>&1 || [ ! -d "$profile" ]; then
    cat "$log" >&2
    rm -f "$log"
    echo "error: GIMP did not set up $profile; start GIMP once, then run this again" >&2
    exit 1
  fi
  rm -f "$log"
fi
# The module goes beside the plug-in, and into the folder `tarnvik` beside GEGL's plug-in folder.
"$tools/tracked_install.sh" install "$record" "$build" gimp="$profile/plug-ins" gimp-module="$profile/plug-ins" \
  gegl="$gegl/plug-ins" gegl-module="$gegl/plug-ins"

echo "Installed plug-in-tarnvik-blue into $profile/plug-ins/tarnvik-blue (Colors > Tarnvik Blue)"
echo "Installed the GEGL operation tarnvik:blue into $gegl/plug-ins (Tools > GEGL Operation in GIMP)"
echo "make gimp-uninstall removes them again."
