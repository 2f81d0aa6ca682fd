# What the toolchains of both Tarnvik.dll builds share: clang in the Microsoft C++ ABI for the
# target the including file names (tarnvik_windows_target), linked by lld-link.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${tarnvik_windows_target})
set(CMAKE_CXX_COMPILER_TARGET ${tarnvik_windows_target})
set(CMAKE_LINKER lld-link-19)
set(CMAKE_AR llvm-ar-19)
set(CMAKE_RANLIB llvm-ranlib-19)
# There is no runtime to link test programs against: check the compilers on static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
