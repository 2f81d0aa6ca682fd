# Toolchain for Tarnvik.dll: clang for 32-bit Windows in the Microsoft C++ ABI, linked by lld-link.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(tarnvik_windows_target i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-windows-msvc.cmake)
