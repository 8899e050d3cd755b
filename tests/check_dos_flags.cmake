# check_dos_flags.cmake - the dos preset compiles every object with one set
# of flags: no option twice and one optimization level, not a build type's
# (-O3 -DNDEBUG) before the DOS build's own. Configures the preset into a
# scratch folder, reads its compile_commands.json and removes the folder.
#   cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -P check_dos_flags.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" --preset dos -B "${WORK_DIR}"
                        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(FATAL_ERROR "cmake --preset dos failed:\n${out}")
endif()
file(READ "${WORK_DIR}/compile_commands.json" json)
file(REMOVE_RECURSE "${WORK_DIR}")

set(failures "")
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON command GET "${json}" ${i} command)
  file(RELATIVE_PATH file "${SOURCE_DIR}" "${file}")
  separate_arguments(words UNIX_COMMAND "${command}")
  set(options "")
  set(levels "")
  foreach(word IN LISTS words)
    if(word MATCHES "^-")
      if(word IN_LIST options)
        list(APPEND failures "${file}: ${word} twice")
      endif()
      list(APPEND options "${word}")
      if(word MATCHES "^-O")
        list(APPEND levels "${word}")
      endif()
    endif()
  endforeach()
  list(LENGTH levels n)
  list(JOIN levels " " levels)
  # The build-machine tools (tools/dos/) may take the compiler's default.
  if(n GREATER 1 OR (n EQUAL 0 AND NOT file MATCHES "^tools/"))
    list(APPEND failures "${file}: ${n} optimization levels (${levels})")
  endif()
endforeach()

if(failures)
  list(REMOVE_DUPLICATES failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the dos preset's compile commands:\n  ${text}")
endif()
message(STATUS "${count} DOS compile commands, each with one set of flags")
