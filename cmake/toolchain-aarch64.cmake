# toolchain-aarch64.cmake - a cross build for 64-bit ARM Linux
# (aarch64-linux-gnu: little-endian, unsigned char, long double a 128-bit
# quad) on an x86-64 Debian machine: clang with --target, lld, the arm64
# libraries of Debian's multiarch (dpkg --add-architecture arm64;
# scripts/setup --tests installs them), and the programs and tests run under
# qemu-user. Where Debian's arm64 libraries did not install beside the
# machine's, scripts/setup made a sysroot of them in .sysroot/aarch64, and
# that is taken.
set(VEXA_CROSS_TRIPLE aarch64-linux-gnu)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../.sysroot/aarch64/.packages)
  set(VEXA_CROSS_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../.sysroot/aarch64)
endif()
set(VEXA_CROSS_PROCESSOR aarch64)
set(VEXA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_clang.cmake)
