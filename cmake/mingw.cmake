# What the MinGW-w64 toolchains share: the compilers and the target's own libraries and headers
# for the prefix the including file names (tarnvik_mingw_prefix, such as i686-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${tarnvik_mingw_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${tarnvik_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${tarnvik_mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${tarnvik_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
