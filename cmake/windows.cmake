# windows.cmake - the Windows build (CMAKE_SYSTEM_NAME Windows: the windows
# preset, cmake/toolchain-windows.cmake): vexa.exe and vexa-record.exe, each one static executable that needs only
# Windows' own DLLs, and the unit tests, all run here under Wine.
#
# The libraries come from Debian's source packages, built once into
# deps/ of the build folder by scripts/build-windows-libs (SDL2, libpng,
# giflib); zlib is Debian's libz-mingw-w64-dev. No video (libavformat) and
# no chafa: the recorder says at run time that it has no --video, and there
# is no terminal front end yet.

set(VEXA_DEPS ${CMAKE_BINARY_DIR}/deps)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-libs ${CMAKE_BINARY_DIR}
                RESULT_VARIABLE vexa_deps_status)
if(NOT vexa_deps_status EQUAL 0)
  message(FATAL_ERROR "scripts/build-windows-libs ${CMAKE_BINARY_DIR} failed")
endif()
message(STATUS "Windows: SDL2, libpng and giflib of Debian's sources in ${VEXA_DEPS}; "
               "no video (libavformat) and no chafa (the console draws half blocks)")

# The libraries, static. SDL2's own needs of Windows come from its sdl2.pc.
find_package(PkgConfig REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} ${VEXA_DEPS}/lib/pkgconfig)
pkg_check_modules(SDL2 REQUIRED sdl2)
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs-only-l sdl2
                OUTPUT_VARIABLE vexa_sdl2_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(vexa_sdl2_libs UNIX_COMMAND "${vexa_sdl2_libs}")
list(REMOVE_ITEM vexa_sdl2_libs -lSDL2 -lSDL2main -lmingw32 -mwindows)
add_library(vexa_sdl2 INTERFACE)
target_include_directories(vexa_sdl2 INTERFACE ${VEXA_DEPS}/include/SDL2)
target_compile_definitions(vexa_sdl2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(vexa_sdl2 INTERFACE ${VEXA_DEPS}/lib/libSDL2.a ${vexa_sdl2_libs})
add_library(vexa_png_gif INTERFACE)
target_include_directories(vexa_png_gif INTERFACE ${VEXA_DEPS}/include)
target_link_libraries(vexa_png_gif INTERFACE ${VEXA_DEPS}/lib/libpng.a ${VEXA_DEPS}/lib/libgif.a
                                             /usr/x86_64-w64-mingw32/lib/libz.a)

# The trig tables' sinl and cosl: hosts/dos/trig.cpp and the table that
# this machine's C library gives, as the DOS build has them.
find_program(VEXA_BUILD_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(VEXA_TRIG_GEN ${CMAKE_BINARY_DIR}/trig-gen)
file(MAKE_DIRECTORY ${VEXA_TRIG_GEN})
add_custom_command(
  OUTPUT ${VEXA_TRIG_GEN}/dos_trig_table.inc
  COMMAND ${VEXA_BUILD_CXX} -std=c++20 -O2 -ffp-contract=off -fno-fast-math -I${PROJECT_SOURCE_DIR}
          ${PROJECT_SOURCE_DIR}/tools/dos/gen_trig_table.cpp -o ${VEXA_TRIG_GEN}/gen_trig_table
  COMMAND ${VEXA_TRIG_GEN}/gen_trig_table ${VEXA_TRIG_GEN}/dos_trig_table.inc
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/dos/gen_trig_table.cpp
  COMMENT "Tabulating this machine's sinl and cosl for the trig tables")

add_library(vexa_pc OBJECT ${VEXA_PC_SOURCES})
target_link_libraries(vexa_pc PUBLIC vexa_config)
add_library(vexa_host_windows OBJECT ${VEXA_HOST_WINDOWS_SOURCES}
                                     ${VEXA_TRIG_GEN}/dos_trig_table.inc)
target_include_directories(vexa_host_windows PRIVATE ${VEXA_TRIG_GEN})
target_link_libraries(vexa_host_windows PUBLIC vexa_config)
set(VEXA_HOST_LIBRARY vexa_host_windows)
find_package(Threads REQUIRED)
add_library(vexa_frontends STATIC ${VEXA_FRONTENDS_WINDOWS_SOURCES})
target_link_libraries(vexa_frontends PUBLIC vexa_config vexa_sdl2 Threads::Threads)
add_library(vexa_record STATIC ${VEXA_RECORD_WINDOWS_SOURCES})
target_link_libraries(vexa_record PUBLIC vexa_config vexa_png_gif)

# Every program: the UTF-8 code page (its manifest), and a link map beside
# it (NAME.exe.map) that names the code addresses of the run-time report:
# a function at offset X of the report is at 0x140000000 + X in the map.
# The program itself carries no symbols (-s: a quarter smaller; the map
# names the addresses, and the unwinder's tables stay).
function(vexa_windows_program name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/hosts/windows/program.rc)
  target_link_options(${name} PRIVATE -Wl,-Map=$<TARGET_FILE:${name}>.map -s)
endfunction()
function(vexa_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vexa_pc vexa_host_windows vexa_frontends vexa_record vexa_demo)
  vexa_windows_program(${name})
endfunction()
vexa_program(vexa programs/vexa.cpp)
vexa_program(vexa-record programs/vexa_record.cpp)
target_compile_definitions(vexa-record PRIVATE VEXA_VERSION="${PROJECT_VERSION}" VEXA_RECORD_PLAY=1)

# vexa-windows.zip: the programs, the model and README.txt.
include(cmake/windows_package.cmake)

# vexa-make-model.exe beside the programs, without --from (no assimp or
# meshoptimizer here).
add_subdirectory(tools/model)
vexa_windows_program(vexa-make-model)
set_target_properties(vexa-make-model PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(VEXA_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
