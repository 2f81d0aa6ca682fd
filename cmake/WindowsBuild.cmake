# The Windows build, 32-bit (windows-x86) or 64-bit (windows-x64): Tarnvik.dll with no C++
# runtime, importing only msvcrt.dll and kernel32.dll, tarnvik.exe beside it, and the
# Windows-side tests that run them under Wine.

# CMake's Windows platform would link kernel32.lib, user32.lib and more into everything.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

set(TARNVIK_WINE_INCLUDE_DIR /usr/include/wine/wine CACHE PATH "Wine's headers (libwine-dev:i386)")
if(NOT EXISTS ${TARNVIK_WINE_INCLUDE_DIR}/msvcrt/stdlib.h)
  message(FATAL_ERROR "Wine's msvcrt headers are missing from ${TARNVIK_WINE_INCLUDE_DIR}: install libwine-dev:i386 (make deps)")
endif()

set(windows_dir ${PROJECT_SOURCE_DIR}/platform/windows)
# What differs between the two: the runtime's decorated names, the linker's machine and the
# MinGW compilers of the programs that drive the DLL.
set(windows_arch_dir ${windows_dir}/${TARNVIK_WINDOWS_ARCH})
if(TARNVIK_WINDOWS_ARCH STREQUAL "x64")
  set(dlltool_machine i386:x86-64)
  set(mingw_toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake)
else()
  set(dlltool_machine i386)
  set(mingw_toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake)
endif()

# Import libraries from our own lists of the few functions the module calls.
set(import_libraries)
foreach(dll msvcrt kernel32)
  set(lib ${CMAKE_BINARY_DIR}/${dll}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND llvm-dlltool-19 -m ${dlltool_machine} -k -d ${windows_arch_dir}/${dll}.def -l ${lib}
    DEPENDS ${windows_arch_dir}/${dll}.def
    COMMENT "Import library for ${dll}.dll")
  list(APPEND import_libraries ${lib})
endforeach()

# The version resource's template is shared with tarnvik.exe (command/CMakeLists.txt).
set(RC_VERSION ${PROJECT_VERSION})
string(REPLACE "." "," RC_VERSION_COMMAS ${PROJECT_VERSION})
set(RC_FILE_TYPE 0x2)  # a DLL
set(RC_DESCRIPTION "Tarnvik blue colour filter plug-in")
set(RC_INTERNAL_NAME Tarnvik)
set(RC_FILE_NAME Tarnvik.dll)
configure_file(${windows_dir}/version.rc.in ${CMAKE_BINARY_DIR}/version.rc @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/version.res
  # Relative names: llvm-rc reads an absolute path such as /check/... as its /C option.
  COMMAND llvm-rc-19 -no-preprocess /fo version.res version.rc
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${CMAKE_BINARY_DIR}/version.rc
  COMMENT "Version resource")
add_custom_target(windows_link_inputs DEPENDS ${import_libraries} ${CMAKE_BINARY_DIR}/version.res)

# One Tarnvik.dll from the module's sources; a forced pixel path makes a test-only variant.
function(add_tarnvik_dll name output forced_path)
  add_library(${name} MODULE ${TARNVIK_MODULE_SOURCES} ${windows_dir}/exports.def)
  tarnvik_module_compile_options(${name})
  if(forced_path)
    target_compile_definitions(${name} PRIVATE TARNVIK_FORCED_PIXEL_PATH=${forced_path})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${output}
    LINK_DEPENDS "${import_libraries};${CMAKE_BINARY_DIR}/version.res")
  add_dependencies(${name} windows_link_inputs)
  target_link_options(${name} PRIVATE -fuse-ld=lld -nostdlib -Wl,/nodefaultlib
    -Wl,/entry:ModuleEntry -Wl,/dynamicbase -Wl,/nxcompat)
  target_link_libraries(${name} PRIVATE ${import_libraries} ${CMAKE_BINARY_DIR}/version.res)
endfunction()

add_tarnvik_dll(filter_module Tarnvik "")
foreach(path Scalar Table Avx2)
  string(TOLOWER ${path} lower)
  add_tarnvik_dll(filter_module_${lower} Tarnvik-${path} k${path}Path)
endforeach()

# ---- tests, run under Wine ----
include(ExternalProject)
ExternalProject_Add(windows_test_programs
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/windows
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows-test-programs
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${mingw_toolchain} -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
set(conformance_host ${CMAKE_BINARY_DIR}/windows-test-programs/conformance_host.exe)

# tarnvik.exe, the command, beside Tarnvik.dll where it looks for it.
ExternalProject_Add(windows_command
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/command
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows-command
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${mingw_toolchain} -DCMAKE_BUILD_TYPE=Release
             -DTARNVIK_VERSION=${PROJECT_VERSION} -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${CMAKE_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
# The native tarnvik that tarnvik.exe is compared with, built here with the machine's own
# compiler so that this tree is tested on its own.
ExternalProject_Add(native_command
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/native-command
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTARNVIK_COMMAND_ONLY=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tarnvik_command filter_module
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
set(native_command ${CMAKE_BINARY_DIR}/native-command/tarnvik)

enable_testing()
find_program(WINE wine)
if(NOT WINE)
  message(FATAL_ERROR "wine is not installed: the Windows tests cannot run (make deps installs it)")
endif()
set(run_in_wine ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh ${CMAKE_BINARY_DIR}/wineprefix)

add_test(NAME wine_prefix COMMAND ${run_in_wine})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

add_test(NAME dll_tables
  COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:filter_module> -DARCH=${TARNVIK_WINDOWS_ARCH}
          -P ${PROJECT_SOURCE_DIR}/tests/windows/check_dll_tables.cmake)

add_test(NAME conformance_host COMMAND ${run_in_wine} ${conformance_host} $<TARGET_FILE:filter_module>)
foreach(path Scalar Table Avx2)
  set(extra)
  if(path STREQUAL "Avx2")
    set(extra --needs-avx2)
  endif()
  string(TOLOWER ${path} lower)
  add_test(NAME conformance_host_${path}_path
    COMMAND ${run_in_wine} ${conformance_host} $<TARGET_FILE:filter_module_${lower}> ${extra})
endforeach()
add_test(NAME windows_command
  COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check_windows_host.sh ${native_command}
          ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh ${CMAKE_BINARY_DIR}/wineprefix
          ${CMAKE_BINARY_DIR}/tarnvik.exe ${CMAKE_BINARY_DIR}/windows-host-checks
          ${PROJECT_SOURCE_DIR}/tests/fixtures/odd-width-alpha.png ${PROJECT_SOURCE_DIR}/tests/fixtures/grey.png)

add_test(NAME windows_command_trouble
  COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check_windows_trouble.sh
          ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh ${CMAKE_BINARY_DIR}/wineprefix
          ${CMAKE_BINARY_DIR}/tarnvik.exe ${CMAKE_BINARY_DIR}/windows-trouble-checks)

add_test(NAME windows_command_corpus_replay
  COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_corpus.sh ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/host_pipeline
          ${CMAKE_BINARY_DIR}/corpus-replay ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh
          ${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_BINARY_DIR}/tarnvik.exe)

add_test(NAME windows_command_corpus
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/corpus/check_corpus.py windows ${PROJECT_SOURCE_DIR}/tests/fixtures/corpus
          ${CMAKE_CURRENT_BINARY_DIR}/corpus ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh ${CMAKE_BINARY_DIR}/wineprefix
          ${CMAKE_BINARY_DIR}/tarnvik.exe)

add_test(NAME windows_console
  COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check_windows_console.sh ${native_command}
          ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh ${CMAKE_BINARY_DIR}/wineprefix
          ${CMAKE_BINARY_DIR}/tarnvik.exe ${CMAKE_BINARY_DIR}/windows-console-checks
          ${PROJECT_SOURCE_DIR}/tests/fixtures/odd-width-alpha.png)

# Room the 64-bit program has: an image whose codecs hold about 1.3 GB, through to the pixels.
if(TARNVIK_WINDOWS_ARCH STREQUAL "x64")
  add_test(NAME windows_command_large
    COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check_windows_large.sh ${native_command}
            ${PROJECT_SOURCE_DIR}/tests/windows/run_in_wine.sh ${CMAKE_BINARY_DIR}/wineprefix
            ${CMAKE_BINARY_DIR}/tarnvik.exe ${CMAKE_BINARY_DIR}/windows-large-checks)
endif()

get_property(wine_tests DIRECTORY PROPERTY TESTS)
list(REMOVE_ITEM wine_tests wine_prefix dll_tables)
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 900)
