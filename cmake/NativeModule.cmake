# The native build: Tarnvik.so for Linux hosts, plus the tests, fuzzers and benchmarks.

# The module's objects, shared by the module itself and the tests that look inside it.
add_library(tarnvik_objects OBJECT ${TARNVIK_MODULE_SOURCES})
set_target_properties(tarnvik_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
tarnvik_module_compile_options(tarnvik_objects)

enable_testing()
option(TARNVIK_FUZZ "Build only the libFuzzer targets (clang)" OFF)
option(TARNVIK_GIMP "Build the GIMP 2.10 plug-in and its tests (the native preset does)" OFF)
if(TARNVIK_FUZZ)
  add_subdirectory(tests/fuzz)
else()
  add_library(Tarnvik MODULE $<TARGET_OBJECTS:tarnvik_objects>)
  set_target_properties(Tarnvik PROPERTIES PREFIX "" OUTPUT_NAME Tarnvik
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/platform/linux/exports.map)
  target_link_options(Tarnvik PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/platform/linux/exports.map -Wl,--no-undefined)
  add_subdirectory(host)
  if(TARNVIK_GIMP)
    add_subdirectory(gimp)
  endif()
  add_subdirectory(tests)
  add_subdirectory(bench)
endif()
