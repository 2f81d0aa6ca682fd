#!/usr/bin/env bash
# Installs the GIMP 2.10 plug-in and the GEGL operation from a build tree into the user's own
# folders, where GIMP 2.10 and GEGL look for them. Usage: gimp_install.sh BUILD_DIR
set -euo pipefail
build=$1

# GIMP 2.10's profile: GIMP2_DIRECTORY (relative to the home folder unless absolute), else
# $XDG_CONFIG_HOME/GIMP/2.10, else ~/.config/GIMP/2.10.
if [ -n "${GIMP2_DIRECTORY:-}" ]; then
  case $GIMP2_DIRECTORY in /*) profile=$GIMP2_DIRECTORY ;; *) profile=$HOME/$GIMP2_DIRECTORY ;; esac
else
  profile=${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10
fi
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
cmake --install "$build" --component gimp --prefix "$profile/plug-ins" >/dev/null

# GEGL (and GIMP through it) loads the user's operations from $XDG_DATA_HOME/gegl-0.4/plug-ins.
gegl=${XDG_DATA_HOME:-$HOME/.local/share}/gegl-0.4
cmake --install "$build" --component gegl --prefix "$gegl/plug-ins" >/dev/null

echo "Installed plug-in-tarnvik-blue into $profile/plug-ins/tarnvik-blue (Colors > Tarnvik Blue)"
echo "Installed the GEGL operation tarnvik:blue into $gegl/plug-ins (Tools > GEGL Operation in GIMP)"
