# The aarch64 build's libraries beyond the C and C++ runtimes: Debian's arm64 packages unpacked
# into a sysroot in the build tree at configure time, and pkg-config pointed at it. GoogleTest
# has no arm64 build there: it is built from Debian's googletest sources.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/arm64_sysroot.sh ${TARNVIK_ARM64_SYSROOT}
  RESULT_VARIABLE sysroot_result)
if(NOT sysroot_result EQUAL 0)
  message(FATAL_ERROR "Could not unpack the arm64 packages into ${TARNVIK_ARM64_SYSROOT}")
endif()
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TARNVIK_ARM64_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
  "${TARNVIK_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${TARNVIK_ARM64_SYSROOT}/usr/share/pkgconfig")

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# Its CMake files define GTest::gtest and GTest::gtest_main, as an installed GoogleTest does.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# ImageMagick (libvips' loader of last resort) looks for its coder modules through a call that
# qemu 7.2 does not lead into the -L root (faccessat2): give it their real folders instead.
file(GLOB magick_modules ${TARNVIK_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/ImageMagick-*/modules-Q16)
if(magick_modules)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E MAGICK_CODER_MODULE_PATH=${magick_modules}/coders
    -E MAGICK_CODER_FILTER_PATH=${magick_modules}/filters)
endif()
