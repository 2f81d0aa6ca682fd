#!/usr/bin/env bash
# Installs, through apt-get, whatever the builds and tests need and this machine lacks.
# Debian 12, as root (or with sudo). Fails loudly, never silently skips a part.
# `install_dependencies.sh bench` adds OpenCV (C++ and Python), the benchmarks' third baseline; `... gimp` installs
# only what the GIMP plug-in and the GEGL operation need.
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
bench_packages=()
[ "${1:-}" = bench ] && bench_packages=(libopencv-dev python3-opencv)
wanted=("${native_packages[@]}" "${python_packages[@]}" "${host_packages[@]}" "${windows_packages[@]}" "${wasm_packages[@]}" "${arm64_packages[@]}" "${editor_packages[@]}" "${video_packages[@]}" "${bench_packages[@]}")
# `make gimp-install` builds the module, the GIMP plug-in and the GEGL operation, nothing else.
[ "${1:-}" = gimp ] && wanted=(cmake g++ make pkg-config gimp libgimp2.0-dev libgegl-dev gegl)

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Package lists for arm64, from which tools/arm64_sysroot.sh downloads (nothing arm64 is installed).
if [ "${1:-}" != gimp ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq >/tmp/tarnvik-apt.log 2>&1 || { tail -20 /tmp/tarnvik-apt.log >&2; exit 1; }
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [[ " ${missing[*]} " == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >/tmp/tarnvik-apt.log 2>&1; then
  tail -20 /tmp/tarnvik-apt.log >&2
  echo "error: could not install ${missing[*]}." >&2
  echo "The Windows module is built with clang and MinGW and tested under Wine (wine32); without them its tests cannot run." >&2
  exit 1
fi
