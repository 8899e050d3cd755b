# wasm.cmake - the WebAssembly build with emscripten: vexa-record.js, the
# recorder for Node.js (same options and outputs as the native one, reading
# vexa.dmo from the host's current directory), and the page in web/.
#
# The platform layer here is our own: the emulated VGA, the headless front
# end, the font and the clock are shared with the native build; the host
# services and the browser front end are in platform/wasm/.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "VEXA_TARGET=wasm needs the emscripten toolchain (cmake --preset wasm)")
endif()
if(NOT VEXA_SOFT_EXTENDED)
  message(FATAL_ERROR "VEXA_TARGET=wasm needs VEXA_SOFT_EXTENDED=ON (long double is 128-bit here)")
endif()

set(VEXA_SRC ${CMAKE_CURRENT_SOURCE_DIR})
# This libc++ lacks std::bit_cast: supply it ahead of every source.
target_compile_options(vexa_core PUBLIC "SHELL:-include ${VEXA_SRC}/platform/wasm/std_bit_cast.h")
add_library(vexa_platform STATIC
  ${VEXA_SRC}/platform/vga.cpp
  ${VEXA_SRC}/platform/frontend_headless.cpp
  ${VEXA_SRC}/platform/rom_font.cpp
  ${VEXA_SRC}/platform/clock_host.cpp
  ${VEXA_SRC}/platform/gif_delay.cpp
  ${VEXA_SRC}/platform/wasm/host_wasm.cpp
  ${VEXA_SRC}/platform/wasm/image_files_unavailable.cpp)
target_include_directories(vexa_platform PUBLIC ${VEXA_SRC})
target_link_libraries(vexa_core PUBLIC vexa_platform)
target_link_libraries(vexa_platform PUBLIC vexa_core)

# The recorder under Node.js: the host's files directly (NODERAWFS), the
# module compiled synchronously at start.
add_executable(vexa-record ${VEXA_SRC}/platform/main_record.cpp)
target_link_libraries(vexa-record PRIVATE vexa_core vexa_platform)
target_link_options(vexa-record PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1)

# The page: the core with the browser front end, the model embedded as
# vexa.dmo in the current directory of the program's file system, and the
# frame loop yielding to the browser through asyncify.
set(VEXA_WEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/web)
add_executable(vexa-web ${VEXA_SRC}/platform/wasm/main_web.cpp ${VEXA_SRC}/platform/wasm/frontend_web.cpp)
target_link_libraries(vexa-web PRIVATE vexa_core vexa_platform)
set_target_properties(vexa-web PROPERTIES OUTPUT_NAME vexa RUNTIME_OUTPUT_DIRECTORY ${VEXA_WEB_DIR}
  LINK_DEPENDS ${VEXA_SRC}/assets/vexa.dmo)
target_link_options(vexa-web PRIVATE
  -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sEXIT_RUNTIME=1
  "SHELL:--embed-file ${VEXA_SRC}/assets/vexa.dmo@vexa.dmo")
foreach(page index.html style.css vexa-page.js)
  configure_file(${VEXA_SRC}/platform/wasm/web/${page} ${VEXA_WEB_DIR}/${page} COPYONLY)
endforeach()
