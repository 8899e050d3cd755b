# check_option_values.cmake - a configure with an option's value outside its
# set stops at once, naming the option, the value and the values it takes:
# each case below configures the tree into a scratch folder of its own,
# which must fail with the message before any package is looked for.
#   cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -DGENERATOR=NAME -P check_option_values.cmake
cmake_minimum_required(VERSION 3.25)

# The options | what the configure must say.
set(cases
  "-DVEXA_TARGET=DOS|VEXA_TARGET is \"DOS\", not one of its values: host, wasm, dos"
  "-DVEXA_TARGET=|VEXA_TARGET is \"\", not one of its values: host, wasm, dos"
  "-DCMAKE_BUILD_TYPE=release|CMAKE_BUILD_TYPE is \"release\", not one of its values: Debug, Release, RelWithDebInfo, MinSizeRel"
  "-DVEXA_TESTS=of|VEXA_TESTS is \"of\", not one of its values: ON, OFF"
  "-DVEXA_SOFT_EXTENDED=maybe|VEXA_SOFT_EXTENDED is \"maybe\", not one of its values: AUTO, ON, OFF"
  "-DVEXA_TARGET=dos -DCMAKE_BUILD_TYPE=Release|CMAKE_BUILD_TYPE is \"Release\", but VEXA_TARGET=dos has no build types")

set(failures "")
set(i 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} options)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  separate_arguments(options UNIX_COMMAND "${options}")
  set(scratch "${WORK_DIR}/options-${i}")
  math(EXPR i "${i} + 1")
  file(REMOVE_RECURSE "${scratch}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${scratch}" -G "${GENERATOR}" ${options}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE "${scratch}")
  # CMake folds a long message over several lines.
  string(REGEX REPLACE "[ \n]+" " " said "${out}")
  list(JOIN options " " options)
  if(status EQUAL 0)
    list(APPEND failures "${options}: the configure went through")
  elseif(NOT said MATCHES "CMake Error")
    list(APPEND failures "${options}: no error from CMake (status ${status}): ${said}")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${options}: not \"${expected}\" in: ${said}")
    elseif(said MATCHES "-- (Found|Checking for module)")
      list(APPEND failures "${options}: packages were looked for before the check")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "\n  ${text}")
endif()
message(STATUS "${i} options with values outside their sets, all refused")
