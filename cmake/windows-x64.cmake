# Toolchain for the 64-bit Tarnvik.dll: clang for x64 Windows in the Microsoft C++ ABI, linked
# by lld-link.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(tarnvik_windows_target x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-windows-msvc.cmake)
