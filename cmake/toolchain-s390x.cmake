# toolchain-s390x.cmake - a cross build for IBM Z Linux (s390x-linux-gnu:
# big-endian, unsigned char, long double a 128-bit quad) on an x86-64
# Debian machine: clang with --target, and a sysroot of Debian's s390x
# packages in .sysroot/s390x (scripts/make-sysroot s390x, which
# scripts/setup --tests runs: Debian's s390x archive can lag behind the
# amd64 one, so its libraries are not always co-installable with the
# machine's own); the programs and tests run under qemu-user.
set(VEXA_CROSS_TRIPLE s390x-linux-gnu)
set(VEXA_CROSS_PROCESSOR s390x)
set(VEXA_CROSS_QEMU qemu-s390x)
set(VEXA_CROSS_LINKER bfd)
set(VEXA_CROSS_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../.sysroot/s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross_clang.cmake)
