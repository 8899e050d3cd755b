# windows_package.cmake - vexa-windows.zip in the Windows build folder,
# made by the default build: vexa.exe, vexa-record.exe, vexa-make-model.exe
# (the tool that writes and checks the model), vexa.dmo (the
# shipped model, assets/vexa.dmo) and README.txt (programs/windows/
# README.txt.in with the recorder's --help, CR LF line ends:
# cmake/windows_readme.cmake), side by side with no folder. CMake's own
# zip writer (cmake -E tar --format=zip) packs it, so it needs no tool of
# its own. tests/check_windows_zip.sh checks it.
set(VEXA_ZIP_DIR ${CMAKE_BINARY_DIR}/vexa-windows)
set(VEXA_ZIP ${CMAKE_BINARY_DIR}/vexa-windows.zip)
set(VEXA_ZIP_FILES vexa.exe vexa-record.exe vexa-make-model.exe vexa.dmo README.txt)
add_custom_command(
  OUTPUT ${VEXA_ZIP_DIR}/README.txt
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${VEXA_ZIP_DIR}/README.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/windows_readme.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows_readme.cmake
          ${PROJECT_SOURCE_DIR}/programs/windows/README.txt.in
          ${PROJECT_SOURCE_DIR}/programs/vexa_record.cpp
  COMMENT "Writing README.txt of vexa-windows.zip with vexa-record's --help")
add_custom_command(
  OUTPUT ${VEXA_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vexa> $<TARGET_FILE:vexa-record>
          $<TARGET_FILE:vexa-make-model> ${PROJECT_SOURCE_DIR}/assets/vexa.dmo ${VEXA_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VEXA_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${VEXA_ZIP} --format=zip -- ${VEXA_ZIP_FILES}
  WORKING_DIRECTORY ${VEXA_ZIP_DIR}
  DEPENDS vexa vexa-record vexa-make-model ${PROJECT_SOURCE_DIR}/assets/vexa.dmo ${VEXA_ZIP_DIR}/README.txt
  COMMENT "Packing vexa-windows.zip")
add_custom_target(windows_zip ALL DEPENDS ${VEXA_ZIP})
