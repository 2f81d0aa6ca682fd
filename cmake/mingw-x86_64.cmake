# Toolchain for the 64-bit Windows programs that drive Tarnvik.dll from outside: MinGW-w64, x86_64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(tarnvik_mingw_prefix x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
