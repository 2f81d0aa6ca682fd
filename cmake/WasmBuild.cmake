# The WebAssembly build: tarnvik.wasm (table path) and tarnvik-simd.wasm (SIMD128 path), each the
# module's sources, the kit's row packing and the C surface in js/wasm/; the npm package in js/
# made in place; the page in web/ assembled into build/wasm/web/; and their tests under Node and
# headless Chromium.

set(wasm_sources ${TARNVIK_MODULE_SOURCES} ${PROJECT_SOURCE_DIR}/kit/row_packing.cpp
    ${PROJECT_SOURCE_DIR}/js/wasm/exports.cpp)

# One module; a forced pixel path makes a test-only variant.
function(add_tarnvik_wasm name simd forced_path)
  add_executable(${name} ${wasm_sources})
  tarnvik_module_compile_options(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/kit)
  if(simd)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/filter/recolour_run_simd128.cpp)
    target_compile_options(${name} PRIVATE -msimd128)
  endif()
  if(forced_path)
    target_compile_definitions(${name} PRIVATE TARNVIK_FORCED_PIXEL_PATH=${forced_path})
  endif()
  # A reactor: no main, _initialize runs the constructors; memory grows up to wasm32's 4 GB.
  set_target_properties(${name} PROPERTIES SUFFIX .wasm)
  target_link_options(${name} PRIVATE -nostdlib++ -mexec-model=reactor -Wl,--max-memory=4294967296
    -Wl,--strip-debug)
endfunction()

add_tarnvik_wasm(tarnvik OFF "")
add_tarnvik_wasm(tarnvik-simd ON "")
# The literal arithmetic, for the tests.
add_tarnvik_wasm(tarnvik-scalar OFF kScalarPath)

# The npm package in place: js/ holds the sources, the build adds the two modules and the LICENSE.
set(js_dir ${PROJECT_SOURCE_DIR}/js)
set(web_dir ${CMAKE_BINARY_DIR}/web)
file(GLOB web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
file(GLOB js_sources CONFIGURE_DEPENDS ${js_dir}/*.js ${js_dir}/*.d.ts ${js_dir}/package.json)
add_custom_command(OUTPUT ${web_dir}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarnvik> $<TARGET_FILE:tarnvik-simd> ${PROJECT_SOURCE_DIR}/LICENSE ${js_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${web_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_dir}/tarnvik
  COMMAND ${CMAKE_COMMAND} -E copy ${web_sources} ${PROJECT_SOURCE_DIR}/kit/srgb.icc ${web_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${js_sources} $<TARGET_FILE:tarnvik> $<TARGET_FILE:tarnvik-simd> ${web_dir}/tarnvik
  DEPENDS tarnvik tarnvik-simd ${web_sources} ${js_sources} ${PROJECT_SOURCE_DIR}/kit/srgb.icc ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "npm package in js/, page in ${web_dir}")
add_custom_target(web ALL DEPENDS ${web_dir}/index.html)

# ---- tests ----
enable_testing()
find_program(TARNVIK_NODE node REQUIRED)
find_program(TARNVIK_NPM npm REQUIRED)
set(TARNVIK_NATIVE_COMMAND ${PROJECT_SOURCE_DIR}/build/native/tarnvik CACHE FILEPATH
    "The native tarnvik command, whose output the JavaScript tests compare with")
set(js_tests ${PROJECT_SOURCE_DIR}/tests/js)
set(js_test_environment TARNVIK_WASM_DIR=${CMAKE_BINARY_DIR} TARNVIK_COMMAND=${TARNVIK_NATIVE_COMMAND}
    TARNVIK_WEB_DIR=${web_dir} TARNVIK_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts)

# sharp and puppeteer-core, exactly as package-lock.json names them.
add_test(NAME js_npm_install COMMAND ${TARNVIK_NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${js_tests})
set_tests_properties(js_npm_install PROPERTIES FIXTURES_SETUP js_packages)

foreach(suite exact_colours api sharp_round_trip npm_pack browser_page)
  add_test(NAME js_${suite} COMMAND ${TARNVIK_NODE} --test ${js_tests}/${suite}.test.js)
  set_tests_properties(js_${suite} PROPERTIES ENVIRONMENT "${js_test_environment}" FIXTURES_REQUIRED js_packages)
endforeach()
