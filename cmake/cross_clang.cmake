# cross_clang.cmake - what the clang cross toolchains share (included by
# cmake/toolchain-aarch64.cmake and toolchain-s390x.cmake, which set
# VEXA_CROSS_TRIPLE, VEXA_CROSS_PROCESSOR, VEXA_CROSS_QEMU, perhaps
# VEXA_CROSS_LINKER and, for a
# sysroot of extracted packages, VEXA_CROSS_SYSROOT; without it the
# target's libraries are Debian's multiarch ones under /).
#
# clang, not g++-TRIPLE: Debian's g++ cross compilers cannot be installed
# beside g++-multilib, which the DOS and i686 builds need.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VEXA_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${VEXA_CROSS_TRIPLE})

find_program(VEXA_CROSS_CLANG NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${VEXA_CROSS_CLANG})
set(CMAKE_CXX_COMPILER_TARGET ${VEXA_CROSS_TRIPLE})
# The linker: lld, or where lld has no such target (s390x) GNU ld of
# Debian's binutils-TRIPLE (VEXA_CROSS_LINKER bfd), which clang finds as
# TRIPLE-ld.bfd.
if(NOT VEXA_CROSS_LINKER)
  set(VEXA_CROSS_LINKER lld)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=${VEXA_CROSS_LINKER})
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=${VEXA_CROSS_LINKER})
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=${VEXA_CROSS_LINKER})
# The archiver and nm of the target (tests/check_core_symbols.sh reads the
# core's objects with CMAKE_NM).
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar ${VEXA_CROSS_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib ${VEXA_CROSS_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm-14 llvm-nm ${VEXA_CROSS_TRIPLE}-nm REQUIRED)

if(VEXA_CROSS_SYSROOT)
  get_filename_component(VEXA_CROSS_SYSROOT ${VEXA_CROSS_SYSROOT} ABSOLUTE)
  if(NOT EXISTS ${VEXA_CROSS_SYSROOT}/usr/include/stdio.h)
    message(FATAL_ERROR "No ${VEXA_CROSS_PROCESSOR} sysroot in ${VEXA_CROSS_SYSROOT}: "
                        "scripts/make-sysroot ${VEXA_CROSS_PROCESSOR} (or scripts/setup --tests) makes it")
  endif()
  set(CMAKE_SYSROOT ${VEXA_CROSS_SYSROOT})
  set(vexa_root ${VEXA_CROSS_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VEXA_CROSS_SYSROOT})
else()
  set(vexa_root /)
  if(NOT EXISTS /usr/include/${VEXA_CROSS_TRIPLE}/bits/libc-header-start.h)
    message(FATAL_ERROR "No ${VEXA_CROSS_TRIPLE} C library: scripts/setup --tests installs it")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH ${vexa_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files alone.
set(ENV{PKG_CONFIG_LIBDIR}
    "${vexa_root}/usr/lib/${VEXA_CROSS_TRIPLE}/pkgconfig:${vexa_root}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The programs, the tests and ctest's test discovery run under qemu-user,
# with the target's libraries.
find_program(VEXA_CROSS_QEMU_PATH ${VEXA_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXA_CROSS_QEMU_PATH} -L ${vexa_root})
