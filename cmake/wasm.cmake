# wasm.cmake - the WebAssembly build with emscripten: vexa-record.js, the
# recorder for Node.js (same options and outputs as the native one, reading
# vexa.dmo from the host's current directory), and the page in web/.
#
# The platform layer here is our own: the emulated VGA, the headless front
# end, the font, the clock and the GIF writer are shared with the native
# build; the host services, the browser front end, a GIF encoder behind the
# giflib names the writer uses, and a PNG writer without libpng are in
# platform/wasm/.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "VEXA_TARGET=wasm needs the emscripten toolchain (cmake --preset wasm)")
endif()
if(NOT VEXA_SOFT_EXTENDED)
  message(FATAL_ERROR "VEXA_TARGET=wasm needs VEXA_SOFT_EXTENDED=ON (long double is 128-bit here)")
endif()

set(VEXA_SRC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(vexa_platform STATIC
  ${VEXA_SRC}/platform/vga.cpp
  ${VEXA_SRC}/platform/services.cpp
  ${VEXA_SRC}/platform/files_posix.cpp
  ${VEXA_SRC}/platform/frontend_headless.cpp
  ${VEXA_SRC}/platform/rom_font.cpp
  ${VEXA_SRC}/platform/clock_host.cpp
  ${VEXA_SRC}/platform/gif_delay.cpp
  ${VEXA_SRC}/platform/gif_writer.cpp
  ${VEXA_SRC}/platform/wasm/gif_subset/gif_encoder.cpp
  ${VEXA_SRC}/platform/wasm/png_writer_stored.cpp
  ${VEXA_SRC}/platform/wasm/host_wasm.cpp)
target_include_directories(vexa_platform PUBLIC ${VEXA_SRC})
target_include_directories(vexa_platform PRIVATE ${VEXA_SRC}/platform/wasm/gif_subset)
target_link_libraries(vexa_core PUBLIC vexa_platform)
target_link_libraries(vexa_platform PUBLIC vexa_core)

# The recorder under Node.js: the host's files directly (NODERAWFS), the
# module compiled synchronously at start.
add_executable(vexa-record ${VEXA_SRC}/platform/main_record.cpp)
target_link_libraries(vexa-record PRIVATE vexa_core vexa_platform)
target_link_options(vexa-record PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1)

# The page: the core with the browser front end, the model packed as
# vexa.dmo in the current directory of the program's file system (web/vexa.data,
# loaded before the program starts), and the frame loop yielding to the
# browser through asyncify.
set(VEXA_WEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/web)
add_executable(vexa-web ${VEXA_SRC}/platform/wasm/main_web.cpp ${VEXA_SRC}/platform/wasm/frontend_web.cpp)
target_link_libraries(vexa-web PRIVATE vexa_core vexa_platform)
set_target_properties(vexa-web PROPERTIES OUTPUT_NAME vexa RUNTIME_OUTPUT_DIRECTORY ${VEXA_WEB_DIR}
  LINK_DEPENDS ${VEXA_SRC}/assets/vexa.dmo)
target_link_options(vexa-web PRIVATE
  -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sEXIT_RUNTIME=1
  "SHELL:--preload-file ${VEXA_SRC}/assets/vexa.dmo@vexa.dmo")
foreach(page index.html style.css vexa-page.js)
  configure_file(${VEXA_SRC}/platform/wasm/web/${page} ${VEXA_WEB_DIR}/${page} COPYONLY)
endforeach()
