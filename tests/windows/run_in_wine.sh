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
# A 64-bit program goes straight to Wine's 64-bit loader: `wine` would start it through
# start.exe in a process of its own, which signals sent to this one never reach.
pe_machine() {  # FILE: the machine field of its PE header, as hex (8664 for x64), or nothing
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] && od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ -f "$1" ] && [ "$(pe_machine "$1")" = 8664 ] && [ -x "$wine64" ]; then
  exec "$wine64" "$@"
fi
exec wine "$@"
