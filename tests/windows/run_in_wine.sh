#!/bin/sh
# Runs a Windows program under Wine in the build's own prefix: run_in_wine.sh PREFIX PROGRAM ARGS...
# With no program, only makes the prefix (the first start of Wine takes several seconds).
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and Wine would try to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ $# -eq 0 ]; then
  wineboot --init && wineserver --wait
  exit $?
fi
exec wine "$@"
