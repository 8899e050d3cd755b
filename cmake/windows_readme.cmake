# windows_readme.cmake - writes the README.txt of the Windows zip (cmake -P):
# programs/windows/README.txt.in with @VEXA_RECORD_HELP@ replaced by the
# text that vexa-record --help prints, taken from its kUsage in
# programs/vexa_record.cpp, with CR LF line ends.
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P cmake/windows_readme.cmake
# tests/check_windows_readme.sh checks that the text is the --help of the
# recorder built from the same source.
foreach(v SOURCE_DIR OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "windows_readme.cmake: -D${v}=... is missing")
  endif()
endforeach()

file(READ ${SOURCE_DIR}/programs/vexa_record.cpp source)
# The text's own semicolons, kept apart from CMake's list separators.
string(REPLACE ";" "<semicolon>" source "${source}")
string(REGEX MATCH "\nconst char kUsage\\[\\] =\n(( +\"[^\n]*\"\n)* +\"[^\n]*\"<semicolon>)\n"
       block "${source}")
if(NOT block)
  message(FATAL_ERROR "windows_readme.cmake: no kUsage literal in programs/vexa_record.cpp")
endif()
string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
set(help "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ +\"(.*)\"(<semicolon>)?$" "\\1" text "${line}")
  string(REGEX REPLACE "\\\\n$" "" text "${text}")
  string(REPLACE "\\\"" "\"" text "${text}")
  if(text MATCHES "\\\\")
    message(FATAL_ERROR "windows_readme.cmake: an escape this script does not read in: ${line}")
  endif()
  string(APPEND help "${text}\n")
endforeach()
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "<semicolon>" ";" VEXA_RECORD_HELP "${help}")
file(READ ${SOURCE_DIR}/programs/windows/README.txt.in readme)
string(CONFIGURE "${readme}" readme @ONLY)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${OUTPUT} "${readme}")
