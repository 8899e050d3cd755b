# toolchain-windows.cmake - 64-bit Windows (x86_64-w64-mingw32), built here
# with Debian's mingw-w64 (the posix thread model: std::thread and
# pthreads through winpthreads) and run under Wine. Every program is one
# static executable that needs only Windows' own DLLs. The libraries it
# links (SDL2, libpng, giflib) are built from Debian's source packages by
# scripts/build-windows-libs into the build folder's deps/ (cmake/windows.cmake
# calls it); zlib is Debian's libz-mingw-w64-dev.
#
# The x87's long double is the extended type, as on x86-64 Linux; float and
# double arithmetic is SSE2's, as there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")
set(CMAKE_NM x86_64-w64-mingw32-nm CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static through and through: libstdc++, libgcc and winpthreads in the
# executable, and .a before any import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# pkg-config reads no .pc file of this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# The programs, the tests and ctest's test discovery run under Wine, in a
# prefix of the build folder's own (scripts/wine-exec makes it on first use).
if(CMAKE_BINARY_DIR AND NOT CMAKE_BINARY_DIR MATCHES "/CMakeFiles/CMakeScratch/")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec
      ${CMAKE_BINARY_DIR}/wine)
endif()
