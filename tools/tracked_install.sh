#!/usr/bin/env bash
# Installs components of a build tree and writes down what it put there (the files, and the
# folders it had to make), so that the uninstall removes exactly those; `make install` and the
# user installs of the plug-ins go through it.
#   tracked_install.sh install RECORD BUILD_DIR COMPONENT=PREFIX...
#   tracked_install.sh uninstall RECORD
#   tracked_install.sh check BUILD_DIR COMPONENT...
# A plug-in component that the system already has (the package put it in its host's system
# folder, install-folders.txt says which) is not installed a second time unless FORCE=1: the
# host would load both: the install says so and changes nothing, and `check` exits 3. TARNVIK_SYSTEM_ROOT
# (default /) is where the system's folders are looked for.
set -euo pipefail

# Prints the system's copies of the files COMPONENT installs; false when it has none.
system_copies() {
  local build=$1 component=$2 folder found=1 stage
  folder=$(awk -v c="$component" '$1 == c && $3 != "/usr" { print $3 }' "$build/install-folders.txt" 2>/dev/null)
  [ -n "$folder" ] || return 1
  stage=$(mktemp -d)
  DESTDIR="$stage" cmake --install "$build" --component "$component" --prefix "$folder" >/dev/null
  while read -r file; do
    if [ -e "${TARNVIK_SYSTEM_ROOT:-}${file#.}" ]; then
      echo "${file#.}"
      found=0
    fi
  done < <(cd "$stage" && find . -type f)
  rm -rf "$stage"
  return $found
}

# Returns 3, saying why, when the system has any of the components and FORCE is not set.
check() {
  local build=$1 copies="" component
  shift
  [ "${FORCE:-}" = 1 ] && return 0
  for component; do
    copies+=${copies:+$'\n'}$(system_copies "$build" "$component" | sed 's/^/  /' || true)
  done
  [ -z "$copies" ] && return 0
  echo "The system already has this plug-in (from its package), so the host would load it twice:"
  echo "$copies"
  echo "Nothing was installed. Remove the package, or run again with FORCE=1 to install anyway."
  return 3
}

install_components() {
  local record build path component prefix components=()
  record=$(realpath -m "$1")
  build=$2
  shift 2
  for pair; do components+=("${pair%%=*}"); done
  check "$build" "${components[@]}" || return 0
  stage=$(mktemp -d)
  made=$(mktemp)
  trap 'rm -rf "$stage" "$made"' EXIT
  for pair; do
    component=${pair%%=*}
    prefix=$(realpath -m "${pair#*=}")
    DESTDIR="$stage" cmake --install "$build" --component "$component" --prefix "$prefix" >/dev/null
  done
  mkdir -p "$stage$(dirname "$record")"
  # What an earlier install put down stays this install's to remove.
  [ -f "$record" ] && cp "$record" "$made"
  while read -r path; do
    path=${path#.}
    if [ ! -d "$path" ]; then
      mkdir "$path"
      echo "folder $path" >>"$made"
    fi
  done < <(cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort)
  while read -r path; do
    path=${path#.}
    cp -P --preserve=mode "$stage$path" "$path"
    echo "file $path" >>"$made"
  done < <(cd "$stage" && find . ! -type d)
  LC_ALL=C sort -u "$made" >"$record"
  echo "Installed; $record lists what was put down, for the uninstall."
}

uninstall() {
  local record kind path folders
  record=$(realpath -m "$1")
  if [ ! -f "$record" ]; then
    echo "Nothing to remove: $record, which the install writes, is not there."
    return 0
  fi
  while read -r kind path; do
    [ "$kind" = file ] || continue
    rm -f "$path"
    # Python's caches of a module put down here, written when a program imported it, go with it.
    if [[ $path == *.py ]]; then
      rm -f "$(dirname "$path")/__pycache__/$(basename "$path" .py)".*.pyc
      rmdir "$(dirname "$path")/__pycache__" 2>/dev/null || true
    fi
  done <"$record"
  # Deepest first, so that a folder is empty by the time it comes.
  folders=$(grep '^folder ' "$record" | cut -c8- | LC_ALL=C sort -r || true)
  rm -f "$record"
  while read -r path; do
    [ -n "$path" ] || continue
    rmdir "$path" 2>/dev/null || [ ! -d "$path" ] || echo "Kept $path: it holds files the install did not put there."
  done <<<"$folders"
  echo "Removed what the install put down, as $record listed it."
}

case ${1:-} in
  install) shift; install_components "$@" ;;
  uninstall) shift; uninstall "$@" ;;
  check) shift; check "$@" || exit $? ;;
  *) echo "usage: $0 install RECORD BUILD_DIR COMPONENT=PREFIX... | uninstall RECORD | check BUILD_DIR COMPONENT..." >&2; exit 2 ;;
esac
