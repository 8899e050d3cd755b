# options.cmake - the build's options, and the check of their values.
#
# Included right after project(), before anything slow: a value outside an
# option's set (-DVEXA_TARGET=DOS, -DCMAKE_BUILD_TYPE=release,
# -DVEXA_TESTS=of) stops the configure with the option, the value and the
# values it takes, where it would otherwise be taken silently for another
# one. The sets are also the cache's STRINGS, which cmake-gui and ccmake
# offer.

option(VEXA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The 80-bit extended type: AUTO takes the x87's long double where the
# target has it (x86, long double in the x87's format) and the software
# type everywhere else (ARM, s390x, WebAssembly...); ON forces the software
# type, OFF the x87's (the build stops where the target has none).
set(vexa_soft_extended_doc "The 80-bit extended type: AUTO, ON (software) or OFF (the x87's long double)")
set(VEXA_SOFT_EXTENDED AUTO CACHE STRING "${vexa_soft_extended_doc}")
option(VEXA_GENERIC_SIMD "Build the core's generic paths, as DOS and the browser run them, in place of SSE2" OFF)
option(VEXA_TESTS "Build the tests (needs GoogleTest)" OFF)
option(VEXA_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" OFF)
option(VEXA_FUZZ "Build the model loader's fuzz target (needs clang++)" OFF)
option(VEXA_CHAFA "Draw the terminal's picture with chafa (libchafa-dev) where it is found" ON)
# vexa-record --video: libavformat, libavcodec, libswscale and libavutil when
# they are there (Debian's libavformat-dev, libavcodec-dev, libswscale-dev,
# libavutil-dev); without them the recorder says at run time that it was
# built without video.
option(VEXA_VIDEO "vexa-record --video through libavformat, when it is found" ON)
# What to build for: this machine (host), the browser (wasm) or DOS (dos).
set(VEXA_TARGET host CACHE STRING "What to build for: host, wasm or dos")

# vexa_check_choice(VARIABLE VALUE...): VARIABLE holds one of the VALUEs,
# or the configure stops.
function(vexa_check_choice variable)
  set_property(CACHE ${variable} PROPERTY STRINGS ${ARGN})
  set(value "${${variable}}")
  if(NOT value IN_LIST ARGN)
    list(JOIN ARGN ", " values)
    message(FATAL_ERROR "${variable} is \"${value}\", not one of its values: ${values}")
  endif()
endfunction()

vexa_check_choice(VEXA_TARGET host wasm dos)

# VEXA_SOFT_EXTENDED: AUTO, or CMake's names of true and false for ON and OFF.
set_property(CACHE VEXA_SOFT_EXTENDED PROPERTY TYPE STRING)
string(TOUPPER "${VEXA_SOFT_EXTENDED}" vexa_soft_extended)
if(vexa_soft_extended MATCHES "^(ON|TRUE|YES|Y|1)$")
  set(VEXA_SOFT_EXTENDED ON CACHE STRING "${vexa_soft_extended_doc}" FORCE)
elseif(vexa_soft_extended MATCHES "^(OFF|FALSE|NO|N|0)$")
  set(VEXA_SOFT_EXTENDED OFF CACHE STRING "${vexa_soft_extended_doc}" FORCE)
elseif(vexa_soft_extended STREQUAL "AUTO")
  set(VEXA_SOFT_EXTENDED AUTO CACHE STRING "${vexa_soft_extended_doc}" FORCE)
endif()
vexa_check_choice(VEXA_SOFT_EXTENDED AUTO ON OFF)

# Every VEXA_ option is ON or OFF (CMake's other names of true and false
# too), not a word that CMake would take for false.
get_property(vexa_cache_variables DIRECTORY PROPERTY CACHE_VARIABLES)
foreach(variable IN LISTS vexa_cache_variables)
  get_property(type CACHE ${variable} PROPERTY TYPE)
  if(variable MATCHES "^VEXA_" AND type STREQUAL "BOOL")
    string(TOUPPER "${${variable}}" value)
    if(NOT value MATCHES "^(ON|OFF|TRUE|FALSE|YES|NO|Y|N|1|0)$")
      message(FATAL_ERROR "${variable} is \"${${variable}}\", not one of its values: ON, OFF")
    endif()
  endif()
endforeach()

# The build type: Release by default, or another of CMake's four. The DOS
# build has none: its objects compile with the flags of cmake/dos.cmake
# alone, which a build type's flags (Release's -O3 -DNDEBUG) would come
# before and contradict.
get_property(vexa_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(VEXA_TARGET STREQUAL "dos")
  if(vexa_multi_config)
    message(FATAL_ERROR "VEXA_TARGET=dos has no build types: configure it with a "
                        "single-configuration generator (cmake --preset dos)")
  endif()
  if(NOT CMAKE_BUILD_TYPE STREQUAL "")
    message(FATAL_ERROR "CMAKE_BUILD_TYPE is \"${CMAKE_BUILD_TYPE}\", but VEXA_TARGET=dos has no build "
                        "types (its flags are those of cmake/dos.cmake alone): leave it empty")
  endif()
  set_property(CACHE CMAKE_BUILD_TYPE PROPERTY STRINGS "")
elseif(NOT vexa_multi_config)
  if(CMAKE_BUILD_TYPE STREQUAL "")
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Debug, Release, RelWithDebInfo or MinSizeRel" FORCE)
  endif()
  vexa_check_choice(CMAKE_BUILD_TYPE Debug Release RelWithDebInfo MinSizeRel)
endif()
