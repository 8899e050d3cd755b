# install.cmake - what `cmake --install` puts under the prefix, and the
# Debian package that `cpack -G DEB` makes of it:
#   bin/vexa                 the launcher (programs/vexa.sh.in)
#   libexec/vexa/vexa        the demo itself
#   bin/vexa-record, bin/vexa-make-model
#   libexec/vexa/vexa-record-video.so   vexa-record's video writer (with libav)
#   share/vexa/vexa.dmo      the shipped model
#   share/vexa/web/          the page, when VEXA_WEB_DIR names a built one
#   share/vexa/vexa.html     the page in one file (beside that web/), which
#                            works opened from disk
#   share/man/man6/vexa.6, share/man/man1/vexa-record.1
#
# The demo opens vexa.dmo in the current directory and reads no
# environment, so the launcher runs it in share/vexa when the current
# directory has no vexa.dmo. vexa-record stays plain: it writes its files
# relative to the current directory, which must hold the model.

include(GNUInstallDirs)

set(VEXA_WEB_DIR "" CACHE PATH
    "A built page (build-wasm/web after cmake --build --preset wasm) to install in share/vexa/web")

set(VEXA_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vexa)
set(VEXA_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vexa)

# The launcher finds the demo and the model from its own folder, so the
# installed tree works under any prefix and wherever a package is unpacked.
file(RELATIVE_PATH VEXA_LAUNCHER_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VEXA_INSTALL_PROGRAM_DIR}/vexa)
file(RELATIVE_PATH VEXA_LAUNCHER_MODEL_DIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VEXA_INSTALL_DATA_DIR})
configure_file(programs/vexa.sh.in launcher/vexa @ONLY)

install(TARGETS vexa RUNTIME DESTINATION ${VEXA_INSTALL_PROGRAM_DIR})
install(PROGRAMS ${PROJECT_BINARY_DIR}/launcher/vexa DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vexa-record vexa-make-model RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The recorder's video module, which it looks for beside itself and then in
# ../libexec/vexa.
if(TARGET vexa_video)
  install(TARGETS vexa_video LIBRARY DESTINATION ${VEXA_INSTALL_PROGRAM_DIR})
endif()
install(FILES assets/vexa.dmo DESTINATION ${VEXA_INSTALL_DATA_DIR})
install(FILES docs/man/vexa.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES docs/man/vexa-record.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The page is its own build (the wasm preset), so it is installed only when
# asked for, and only if it has been built by the time of the install.
if(VEXA_WEB_DIR)
  if(NOT EXISTS ${VEXA_WEB_DIR}/index.html)
    message(WARNING "VEXA_WEB_DIR: no page in ${VEXA_WEB_DIR} yet (cmake --preset wasm && "
                    "cmake --build --preset wasm); it is installed if it is there at install time")
  endif()
  # The symbol map is kept beside web/ (scripts/wasm-address), never in it.
  install(DIRECTORY ${VEXA_WEB_DIR}/ DESTINATION ${VEXA_INSTALL_DATA_DIR}/web COMPONENT web OPTIONAL
          PATTERN "*.symbols" EXCLUDE)
  install(FILES ${VEXA_WEB_DIR}/../vexa.html DESTINATION ${VEXA_INSTALL_DATA_DIR} COMPONENT web OPTIONAL)
endif()

set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VENDOR "vexa developers")
set(CPACK_PACKAGE_CONTACT "vexa developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time 3D demo for VGA 320x200 in 256 colours")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A flat-shaded model turns on three axes, drawn back to front by a\n"
  "software rasterizer, softened by a smoothing pass, with a typed caption\n"
  "and a frame-rate readout, in a window or in a terminal. vexa-record\n"
  "runs the same demo on a virtual clock and writes its frames as PNG, GIF\n"
  "or raw screen memory.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vexa developers")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps (dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
