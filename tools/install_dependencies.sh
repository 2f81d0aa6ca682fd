#!/usr/bin/env bash
# Installs, through apt-get, what the named parts of the build need and this machine lacks.
# Debian 12, as root (or with sudo). Fails loudly, never silently skips a part.
# Usage: install_dependencies.sh [--list] [PART...], PART one of
#   native   the native preset: the module, the command, the hosts' plug-ins, the Python package
#   windows  the Windows builds (clang, MinGW, Wine)
#   wasm     the WebAssembly module and Chromium for the page's tests
#   arm64    the aarch64 cross build (adds the arm64 architecture's package lists)
#   bench    OpenCV (C++ and Python), the benchmarks' third baseline
#   gimp     only what the GIMP plug-in and the GEGL operation need
#   editors  Krita and Inkscape, for their plug-ins' installs and tests
#   video    Kdenlive, Shotcut and OBS Studio, and what their tests run them under
#   all      native, windows, wasm, arm64, editors and video: what `make test` builds (the default)
# --list prints the packages the parts want and installs nothing.
set -euo pipefail

native_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libvips-dev libexif-dev libtiff-dev zlib1g-dev liblcms2-dev libvips-tools gimp libgimp2.0-dev time man-db python3-pil colord-data)
# The video plug-in and its hosts, the GEGL operation, the Debian packages and their checker, the
# libvips operation through GObject introspection.
host_packages=(ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad frei0r-plugins-dev frei0r-plugins melt libgegl-dev gegl dpkg-dev fakeroot lintian python3-gi gir1.2-vips-8.0)
# The Python package (Debian's Python, pybind11 and numpy; Pillow, Dask and pytest for its tests;
# pip and venv for pip install).
python_packages=(python3-dev python3-pybind11 python3-numpy python3-pil python3-pytest python3-dask python3-distributed python3-setuptools python3-pip python3-venv python3-wheel)
# The video editors and OBS Studio with the plug-ins' descriptions and module, under Xvfb with
# Mesa (OBS in a network namespace of loopback alone: iproute2), checked by screenshots read with tesseract.
video_packages=(kdenlive shotcut obs-studio libobs-dev python3-simpleobsws xvfb xauth dbus libgl1-mesa-dri iproute2 imagemagick-6.q16 tesseract-ocr tesseract-ocr-eng xdotool)
windows_packages=(clang-19 lld-19 llvm-19 libclang-rt-19-dev wine wine32:i386 wine64 libwine-dev:i386 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zip libtiff-tools python3-minimal)
# The WebAssembly module (clang-19 for wasm32 on wasi-libc), and Chromium for the page's tests;
# Node.js and npm come with the machine, and the tests' npm packages with `npm ci`.
wasm_packages=(clang-19 lld-19 wasi-libc libclang-rt-19-dev-wasm32 chromium)
# The aarch64 cross build: Debian's arm64 runtimes, GoogleTest's sources, qemu to run the
# tests; its other arm64 libraries are unpacked by tools/arm64_sysroot.sh from arm64 package lists.
arm64_packages=(libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross googletest qemu-user-static)
# Krita and Inkscape with the Python their plug-ins run on, and the virtual display and session
# bus their tests run them under.
editor_packages=(krita python3-pyqt5 inkscape python3-lxml python3-cssselect xvfb xauth dbus-daemon)
bench_packages=(libopencv-dev python3-opencv)
# The command's JPEG quality tests: ImageMagick's estimate of a file's quality, cjpeg's own tables.
quality_reference_packages=(imagemagick-6.q16 libjpeg-turbo-progs)
# The Windows release zip's check: packed and unpacked again.
release_check_packages=(zip unzip)
# The OBS Studio plug-in, which the native preset builds, needs libobs' headers and CMake files.
obs_build_packages=(libobs-dev)
# What every part builds with: CMake's presets, make, and the machine's compiler for the green
# table's generator (ModuleSources.cmake) and pkg-config, which the cross builds use too.
build_packages=(cmake make g++ pkg-config)
# The cross builds' compiler and linker (the Windows, WebAssembly and aarch64 parts).
cross_compiler_packages=(clang-19 lld-19 llvm-19)
# The ImageMagick 6 filter module (MagickCore's headers), which the native preset builds, and the
# programs its tests run; darktable for the export script's test.
imagemagick_darktable_packages=(imagemagick-6.q16 libmagickcore-6.q16-dev darktable)
# `make gimp-install` builds the module, the GIMP plug-in and the GEGL operation, nothing else.
gimp_packages=(cmake g++ make pkg-config gimp libgimp2.0-dev libgegl-dev gegl)

list_only=false
[ "${1:-}" = --list ] && { list_only=true; shift; }
[ $# -gt 0 ] || set -- all
wanted=("${build_packages[@]}")
wants_arm64=false
for part in "$@"; do
  case $part in
    # The native preset configures every Linux host, so their packages come with it.
    native) wanted+=("${native_packages[@]}" "${python_packages[@]}" "${host_packages[@]}" "${quality_reference_packages[@]}"
            "${release_check_packages[@]}" "${obs_build_packages[@]}" "${imagemagick_darktable_packages[@]}") ;;
    windows) wanted+=("${cross_compiler_packages[@]}" "${windows_packages[@]}") ;;
    wasm) wanted+=("${cross_compiler_packages[@]}" "${wasm_packages[@]}") ;;
    arm64) wanted+=("${cross_compiler_packages[@]}" "${arm64_packages[@]}"); wants_arm64=true ;;
    bench) wanted+=("${bench_packages[@]}") ;;
    gimp) wanted+=("${gimp_packages[@]}") ;;
    editors) wanted+=("${editor_packages[@]}") ;;
    video) wanted+=("${video_packages[@]}") ;;
    all) wanted+=("${native_packages[@]}" "${python_packages[@]}" "${host_packages[@]}" "${quality_reference_packages[@]}"
                  "${release_check_packages[@]}" "${obs_build_packages[@]}" "${video_packages[@]}"
                  "${imagemagick_darktable_packages[@]}"
                  "${cross_compiler_packages[@]}"
                  "${windows_packages[@]}" "${wasm_packages[@]}" "${arm64_packages[@]}" "${editor_packages[@]}")
         wants_arm64=true ;;
    *) echo "install_dependencies.sh: no part '$part' (native, windows, wasm, arm64, bench, gimp, editors, video, all)" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')
if $list_only; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  # A package whose triggers are still pending is unpacked and configured: it is there.
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -Eq 'install ok (installed|triggers-pending|triggers-awaited)' ||
    missing+=("$package")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Another apt or dpkg (an unattended upgrade, another build) may hold the package locks: say who,
# and wait for it rather than fail with apt's message about a lock.
lock_wait=900
package_locks='/var/lib/dpkg/lock-frontend|/var/lib/dpkg/lock|/var/lib/apt/lists/lock|/var/cache/apt/archives/lock'
wait_for_package_locks() {
  local waited=0 holder
  while holder=$(lslocks -n -o COMMAND,PID,PATH 2>/dev/null | awk -v locks="^($package_locks)\$" '$3 ~ locks { print $1 " (process " $2 ")"; exit }') &&
        [ -n "$holder" ]; do
    [ $waited -eq 0 ] && echo "Waiting for $holder to release the package lock (up to $((lock_wait / 60)) minutes)..."
    [ $waited -ge $lock_wait ] && { echo "error: $holder still holds the package lock after $((lock_wait / 60)) minutes" >&2; exit 1; }
    sleep 5
    waited=$((waited + 5))
  done
}
apt_options=(-o "DPkg::Lock::Timeout=$lock_wait")
export DEBIAN_FRONTEND=noninteractive
apt_update() {
  wait_for_package_locks
  $sudo apt-get "${apt_options[@]}" update -qq >/tmp/tarnvik-apt.log 2>&1 || { tail -20 /tmp/tarnvik-apt.log >&2; exit 1; }
}

# Package lists for arm64, from which tools/arm64_sysroot.sh downloads (nothing arm64 is installed).
if $wants_arm64 && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  apt_update
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [[ " ${missing[*]} " == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
apt_update
wait_for_package_locks
if ! $sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/tmp/tarnvik-apt.log 2>&1; then
  tail -20 /tmp/tarnvik-apt.log >&2
  echo "error: could not install ${missing[*]}." >&2
  [[ " ${missing[*]} " == *" wine32:i386 "* ]] &&
    echo "The Windows module is built with clang and MinGW and tested under Wine (wine32); without them its tests cannot run." >&2
  exit 1
fi
