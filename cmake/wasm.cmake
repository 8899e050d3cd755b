# wasm.cmake - the WebAssembly build with emscripten: vexa-record.js, the
# recorder for Node.js (same options and outputs as the native one, reading
# vexa.dmo from the host's current directory), the page in web/, and the
# page in one file, vexa.html.
#
# The services are the emulated PC's and the POSIX host's files and clock,
# with the WebAssembly host (hosts/wasm/); the recorder's pictures are a
# stored PNG and a GIF encoder behind the giflib names the writer uses.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "VEXA_TARGET=wasm needs the emscripten toolchain (cmake --preset wasm)")
endif()
if(NOT VEXA_EXTENDED_IS_SOFT)
  message(FATAL_ERROR "VEXA_TARGET=wasm needs the software extended type (VEXA_SOFT_EXTENDED AUTO or ON: long double is 128-bit here)")
endif()

set(VEXA_SRC ${PROJECT_SOURCE_DIR})
# The core with WebAssembly's 128-bit vectors (simd128, which Node.js and
# the browsers run): the smoothing filter's lanes, the depth sort's
# counting and the triangle fill's spans.
foreach(lib vexa_report vexa_soft_extended vexa_types vexa_gfx vexa_demo)
  target_compile_options(${lib} PRIVATE -msimd128)
endforeach()
add_library(vexa_pc OBJECT ${VEXA_PC_SOURCES})
target_link_libraries(vexa_pc PUBLIC vexa_config)
add_library(vexa_host_wasm OBJECT ${VEXA_HOST_WASM_SOURCES})
target_link_libraries(vexa_host_wasm PUBLIC vexa_config)
add_library(vexa_frontends STATIC frontends/headless.cpp)
target_link_libraries(vexa_frontends PUBLIC vexa_config)
add_library(vexa_record STATIC ${VEXA_RECORD_WASM_SOURCES})
target_link_libraries(vexa_record PUBLIC vexa_config)
target_include_directories(vexa_record PRIVATE ${VEXA_SRC}/record/gif_subset)

# The recorder under Node.js: the host's files directly (NODERAWFS), the
# module compiled synchronously at start.
add_executable(vexa-record ${VEXA_SRC}/programs/vexa_record.cpp)
target_link_libraries(vexa-record PRIVATE vexa_pc vexa_host_wasm vexa_frontends vexa_record vexa_demo)
target_compile_definitions(vexa-record PRIVATE VEXA_VERSION="${PROJECT_VERSION}")
target_link_options(vexa-record PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 --emit-symbol-map)

# The check programs that scripts/test-web runs under Node.js.
set(VEXA_NODE_CHECK_OPTIONS -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1)

# The smoothing paths of the module against the pixel-by-pixel walk, under
# Node.js (scripts/test-web).
add_executable(vexa-smooth-check ${VEXA_SRC}/tests/web/smooth_check.cpp)
target_link_libraries(vexa-smooth-check PRIVATE vexa_pc vexa_host_wasm vexa_frontends vexa_demo)
target_link_options(vexa-smooth-check PRIVATE ${VEXA_NODE_CHECK_OPTIONS})

# The scan conversion against the straightforward walk, in WebAssembly
# (scripts/test-web runs it under Node.js).
add_executable(vexa-raster-check ${VEXA_SRC}/tests/web/raster_check.cpp)
target_link_libraries(vexa-raster-check PRIVATE vexa_gfx)
target_link_options(vexa-raster-check PRIVATE ${VEXA_NODE_CHECK_OPTIONS}
  -sALLOW_MEMORY_GROWTH=1)

# The rotation's turns and stores in lanes against the software extended
# type, in WebAssembly (scripts/test-web runs it under Node.js).
add_executable(vexa-rotation-check ${VEXA_SRC}/tests/web/rotation_check.cpp)
target_link_libraries(vexa-rotation-check PRIVATE vexa_pc vexa_host_wasm vexa_frontends vexa_gfx)
target_link_options(vexa-rotation-check PRIVATE ${VEXA_NODE_CHECK_OPTIONS}
  -sALLOW_MEMORY_GROWTH=1)

# The page: the core with the browser front end, the model packed as
# vexa.dmo in the current directory of the program's file system (web/vexa.data,
# loaded before the program starts), and the frame loop yielding to the
# browser through asyncify. vexa.js defines VexaModule, which vexa-page.js
# calls for each run (MODULARIZE), so that a run can start anew on the same
# page with another model. The symbol map (function index and name, for
# scripts/wasm-address) is kept beside web/, as vexa.js.symbols: the page
# does not serve it.
set(VEXA_WEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/web)
add_executable(vexa-web ${VEXA_SRC}/programs/vexa_web.cpp ${VEXA_SRC}/frontends/web.cpp)
target_link_libraries(vexa-web PRIVATE vexa_pc vexa_host_wasm vexa_frontends vexa_demo)
set_target_properties(vexa-web PROPERTIES OUTPUT_NAME vexa RUNTIME_OUTPUT_DIRECTORY ${VEXA_WEB_DIR}
  LINK_DEPENDS ${VEXA_SRC}/assets/vexa.dmo)
target_link_options(vexa-web PRIVATE
  -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sEXIT_RUNTIME=1 --emit-symbol-map
  -sMODULARIZE=1 -sEXPORT_NAME=VexaModule
  "SHELL:--preload-file ${VEXA_SRC}/assets/vexa.dmo@vexa.dmo")
add_custom_command(TARGET vexa-web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E rename ${VEXA_WEB_DIR}/vexa.js.symbols
          ${CMAKE_CURRENT_BINARY_DIR}/vexa.js.symbols
  COMMENT "Keeping the page's symbol map beside web/ (vexa.js.symbols)")
set(VEXA_WEB_PAGE_FILES index.html style.css vexa-page.js)
foreach(page ${VEXA_WEB_PAGE_FILES})
  configure_file(${VEXA_SRC}/programs/web/${page} ${VEXA_WEB_DIR}/${page} COPYONLY)
endforeach()

# The page in one file, vexa.html: the served page's files with the module
# and the packed model inside it in base64, which works opened from disk
# (file://) and offline. vexa-web names the link, which makes vexa.js and
# web/vexa.data together.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vexa.html
  COMMAND ${NODE_JS_EXECUTABLE} ${VEXA_SRC}/programs/web/page_in_one_file.mjs ${VEXA_SRC}/programs/web ${VEXA_WEB_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/vexa.html
  DEPENDS vexa-web ${VEXA_SRC}/programs/web/page_in_one_file.mjs
          ${VEXA_SRC}/programs/web/index.html ${VEXA_SRC}/programs/web/style.css
          ${VEXA_SRC}/programs/web/vexa-page.js
  COMMENT "Making the page in one file (vexa.html)")
add_custom_target(vexa-web-file ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vexa.html)
