# Toolchain for the Windows programs that drive Tarnvik.dll from outside: MinGW-w64, i686.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(tarnvik_mingw_prefix i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
