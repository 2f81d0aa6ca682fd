# How the module's sources are compiled on each build: the flags that exact floating-point
# work depends on, the CPU family's vector path, and the platform layer.

# The rounding mode: x86-64 keeps it in MXCSR alone, 32-bit x86 in MXCSR and the x87 control
# word; Linux on other CPUs (one control register) goes through <fenv.h>.
set(x86_64_rounding_mode ${PROJECT_SOURCE_DIR}/platform/x86_64/rounding_mode.cpp)
if(WIN32)
  set(TARNVIK_PLATFORM windows)
  # x86 or x64: the import lists and the rounding control words differ between the two.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TARNVIK_WINDOWS_ARCH x64)
    set(rounding_mode_source ${x86_64_rounding_mode})
  else()
    set(TARNVIK_WINDOWS_ARCH x86)
    set(rounding_mode_source ${PROJECT_SOURCE_DIR}/platform/windows/x86/rounding_mode.cpp)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  set(TARNVIK_PLATFORM wasm)
  set(rounding_mode_source ${PROJECT_SOURCE_DIR}/platform/wasm/rounding_mode.cpp)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TARNVIK_PLATFORM linux)
  set(rounding_mode_source ${x86_64_rounding_mode})
else()
  set(TARNVIK_PLATFORM linux)
  set(rounding_mode_source ${PROJECT_SOURCE_DIR}/platform/linux/rounding_mode.cpp)
endif()

set(TARNVIK_MODULE_SOURCES
  ${PROJECT_SOURCE_DIR}/plugin/blue_filter.cpp
  ${PROJECT_SOURCE_DIR}/plugin/filter_base.cpp
  ${PROJECT_SOURCE_DIR}/plugin/create_instance.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_image.cpp
  ${PROJECT_SOURCE_DIR}/filter/pixel_paths.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_scalar.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_table.cpp
  ${CMAKE_BINARY_DIR}/green_table.cpp
  ${rounding_mode_source})
if(TARNVIK_PLATFORM STREQUAL "wasm")
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/platform/wasm/runtime.cpp)
endif()
if(WIN32)
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/platform/windows/module_entry.cpp)
endif()

# The vector path of the instruction set: AVX2 on x86 (its one file compiled for AVX2, run only
# where cpuid allows), NEON on AArch64, SIMD128 on WebAssembly (its file compiles only into the
# build made with -msimd128, cmake/WasmBuild.cmake); elsewhere the table path is the fastest.
if(TARNVIK_PLATFORM STREQUAL "wasm")
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/filter/vector_path_wasm.cpp)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/filter/vector_path_x86.cpp
    ${PROJECT_SOURCE_DIR}/filter/recolour_run_avx2.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/filter/recolour_run_avx2.cpp
    PROPERTIES COMPILE_OPTIONS "-mavx2")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/filter/vector_path_arm64.cpp
    ${PROJECT_SOURCE_DIR}/filter/recolour_run_neon.cpp)
else()
  list(APPEND TARNVIK_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/filter/vector_path_none.cpp)
endif()

# The green table, made by running the colour model's scalar path on this machine: a small
# program built from the module's own sources with the module's floating-point flags, by the
# machine's own compiler whatever the build's target (the arithmetic is IEEE on both).
find_program(TARNVIK_BUILD_MACHINE_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(green_table_tool ${CMAKE_BINARY_DIR}/make_green_table)
set(green_table_sources
  ${PROJECT_SOURCE_DIR}/tools/make_green_table.cpp
  ${PROJECT_SOURCE_DIR}/filter/recolour_run_scalar.cpp
  ${PROJECT_SOURCE_DIR}/platform/linux/rounding_mode.cpp)
# Every header in the folders it is compiled with: those are what its sources can include.
file(GLOB green_table_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/filter/*.h ${PROJECT_SOURCE_DIR}/platform/*.h
     ${PROJECT_SOURCE_DIR}/platform/linux/*.h)
add_custom_command(OUTPUT ${green_table_tool}
  COMMAND ${TARNVIK_BUILD_MACHINE_CXX} -std=c++17 -O2 -frounding-math -ffp-contract=off
          -I${PROJECT_SOURCE_DIR}/filter -I${PROJECT_SOURCE_DIR}/platform -I${PROJECT_SOURCE_DIR}/platform/linux
          -o ${green_table_tool} ${green_table_sources}
  DEPENDS ${green_table_sources} ${green_table_headers}
  COMMENT "Green table tool")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/green_table.cpp
  COMMAND ${green_table_tool} ${CMAKE_BINARY_DIR}/green_table.cpp
  DEPENDS ${green_table_tool}
  COMMENT "Green table from the colour model")
# One target owns the generated file, so that builds that compile it more than once (the pinned
# Windows DLLs) do not make it at the same time.
add_custom_target(green_table DEPENDS ${CMAKE_BINARY_DIR}/green_table.cpp)

# Applies to any target that compiles the module's sources.
function(tarnvik_module_compile_options target)
  add_dependencies(${target} green_table)
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/plugin
    ${PROJECT_SOURCE_DIR}/include
    ${PROJECT_SOURCE_DIR}/filter
    ${PROJECT_SOURCE_DIR}/platform
    ${PROJECT_SOURCE_DIR}/platform/${TARNVIK_PLATFORM})
  # The rounding mode changes at run time: nothing may be folded or contracted under the
  # build-time mode, or millions of colours get a wrong green byte. For clang, "maytrap" still
  # forbids adding floating-point exceptions (hosts may unmask them) but lets unused results go.
  if(TARNVIK_PLATFORM STREQUAL "wasm")
    # One rounding mode, to nearest, which the colour model's operations correct themselves.
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-sized-deallocation)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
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
