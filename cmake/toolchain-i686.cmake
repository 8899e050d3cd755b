# toolchain-i686.cmake - 32-bit x86 Linux (the i686 ABI, g++ -m32) on an
# x86-64 Debian machine, with Debian's i386 multiarch libraries
# (dpkg --add-architecture i386; scripts/setup --tests installs them). Its
# programs run here natively.
#
# The x87's long double is the extended type, as on x86-64. Float and double
# arithmetic are done in SSE2 registers (-msse2 -mfpmath=sse), exact to
# their types as on x86-64: on the x87's registers they would carry excess
# precision into the frames. The core's SSE2 paths are x86-64's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
