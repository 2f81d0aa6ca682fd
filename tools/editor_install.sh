#!/usr/bin/env bash
# Installs the Krita plug-in or the Inkscape extension from a build tree into the user's own
# folder, where the application looks for it, with the tarnvik Python package (and Tarnvik.so in
# it) beside it; or removes what that install put down.
# Usage: editor_install.sh krita|inkscape BUILD_DIR | editor_install.sh krita|inkscape --uninstall
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
host=${1:-}
case $host in
  # Krita 5 loads Python plug-ins from the pykrita folder of its data folder and puts that
  # folder on its Python path.
  krita) folder=${XDG_DATA_HOME:-$HOME/.local/share}/krita/pykrita ;;
  # Inkscape loads the extensions folder of its profile, and runs each script from there.
  inkscape) folder=${INKSCAPE_PROFILE_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/inkscape}/extensions ;;
  *) echo "usage: $0 krita|inkscape BUILD_DIR | $0 krita|inkscape --uninstall" >&2; exit 2 ;;
esac
record=$folder/tarnvik/installed-files.txt

if [ "${2:-}" = --uninstall ]; then
  exec "$tools/tracked_install.sh" uninstall "$record"
fi
build=$2
"$tools/tracked_install.sh" check "$build" "$host" || { [ $? -eq 3 ] && exit 0; exit 1; }
# The package beside the plug-in is its own copy, not a second one of python3-tarnvik that the
# application would load twice, so only the plug-in itself is checked against the system's.
FORCE=1 "$tools/tracked_install.sh" install "$record" "$build" \
  "$host=$folder" python3="$folder" python3-module="$folder"

case $host in
  krita) echo "Installed the Krita plug-in tarnvik_blue into $folder. Enable it in Settings > Configure Krita >"
         echo "Python Plugin Manager (Tarnvik Blue), restart Krita, then use Filter > Tarnvik Blue." ;;
  inkscape) echo "Installed the Inkscape extension into $folder: restart Inkscape, then use"
            echo "Extensions > Color > Tarnvik Blue." ;;
esac
echo "make $host-uninstall removes it again."
