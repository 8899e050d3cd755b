# toolchain-aarch64.cmake - a cross build for 64-bit ARM Linux
# (aarch64-linux-gnu: little-endian, unsigned char, long double a 128-bit
# quad) on an x86-64 Debian machine: clang with --target, lld, the arm64
# libraries of Debian's multiarch (dpkg --add-architecture arm64;
# scripts/setup --tests installs them), and the programs and tests run under
# qemu-user.
set(VEXA_CROSS_TRIPLE aarch64-linux-gnu)
set(VEXA_CROSS_PROCESSOR aarch64)
set(VEXA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_clang.cmake)
