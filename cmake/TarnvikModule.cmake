# How the module's sources are compiled on each build: the flags that exact floating-point
# work depends on, the AVX2 file, and the platform layer.

if(WIN32)
  set(TARNVIK_PLATFORM windows)
else()
  set(TARNVIK_PLATFORM linux)
endif()

set(TARNVIK_MODULE_SOURCES
  ${PROJECT_SOURCE_DIR}/plugin/blue_filter.cpp
  ${PROJECT_SOURCE_DIR}/plugin/filter_base.cpp
  ${PROJECT_SOURCE_DIR}/plugin/create_instance.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_image.cpp
  ${PROJECT_SOURCE_DIR}/filter/pixel_paths.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_scalar.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_sse2.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_avx2.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_avx512.cpp
  ${PROJECT_SOURCE_DIR}/platform/${TARNVIK_PLATFORM}/rounding_mode.cpp)
if(WIN32)
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/platform/windows/module_entry.cpp)
endif()

set_source_files_properties(${PROJECT_SOURCE_DIR}/filter/recolour_run_avx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2")
# GCC 12's own AVX-512 header trips its (maybe-)uninitialized warnings (known false positives; ASan builds show the second).
set_source_files_properties(${PROJECT_SOURCE_DIR}/filter/recolour_run_avx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512bw;$<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>;$<$<CXX_COMPILER_ID:GNU>:-Wno-uninitialized>")

# Applies to any target that compiles the module's sources.
function(tarnvik_module_compile_options target)
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/plugin
    ${PROJECT_SOURCE_DIR}/filter
    ${PROJECT_SOURCE_DIR}/platform
    ${PROJECT_SOURCE_DIR}/platform/${TARNVIK_PLATFORM})
  # The rounding mode changes at run time: nothing may be folded or contracted under the
  # build-time mode, or millions of colours get a wrong green byte. For clang, "maytrap" still
  # forbids adding floating-point exceptions (hosts may unmask them) but lets unused results go.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -frounding-math -ffp-exception-behavior=maytrap -ffp-contract=off)
  else()
    target_compile_options(${target} PRIVATE -frounding-math -ffp-contract=off)
  endif()
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -Wall -Wextra)
  if(WIN32)
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse -nostdinc++
      -fno-sized-deallocation -fno-stack-protector -fno-threadsafe-statics
      # No library calls the import list does not name, such as loops turned into memcpy.
      -fno-builtin-memcpy -fno-builtin-memset)
    target_include_directories(${target} SYSTEM PRIVATE
      ${TARNVIK_WINE_INCLUDE_DIR}/msvcrt ${TARNVIK_WINE_INCLUDE_DIR}/windows)
  endif()
endfunction()
