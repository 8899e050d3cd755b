# extended_type.cmake - the choice of the 80-bit extended type.
#
# Sets VEXA_HAVE_INT128 (the software type can be built) and
# VEXA_EXTENDED_IS_SOFT: TRUE for the software type
# (core/types/soft_extended.h), FALSE for the x87's long double. With
# VEXA_SOFT_EXTENDED=AUTO, the x87's type where the target's compiler has
# it: an x86 (the x87 itself) whose long double has the x87's 64-bit
# significand and 15-bit exponent; on every other target (ARM and s390x,
# whose long double is a 64-bit double or a 128-bit quad, WebAssembly),
# the software type. The DOS build always runs on the x87.

include(CheckCXXSourceCompiles)
if(VEXA_TARGET STREQUAL "dos")
  set(VEXA_LONG_DOUBLE_IS_X87 TRUE)
else()
  check_cxx_source_compiles([=[
#include <cfloat>
#if !defined(__i386__) && !defined(__x86_64__)
#error "no x87 on this target"
#endif
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381,
              "long double is not the x87's 80-bit format");
int main() { return 0; }
]=] VEXA_LONG_DOUBLE_IS_X87)
endif()

# The software type works in the compiler's 128-bit integers, which 32-bit
# targets (i686) lack: there the x87's type is the only one, and the tests
# leave out the comparisons with the software type.
check_cxx_source_compiles([=[
unsigned __int128 Product(unsigned long long a, unsigned long long b) { return (unsigned __int128)a * b; }
int main() { return static_cast<int>(Product(3, 5)); }
]=] VEXA_HAVE_INT128)

if(VEXA_SOFT_EXTENDED STREQUAL "ON")
  set(VEXA_EXTENDED_IS_SOFT TRUE)
  set(vexa_why "VEXA_SOFT_EXTENDED=ON")
elseif(VEXA_SOFT_EXTENDED STREQUAL "OFF")
  if(NOT VEXA_LONG_DOUBLE_IS_X87)
    message(FATAL_ERROR "VEXA_SOFT_EXTENDED is OFF, but this target's long double is not the x87's "
                        "80-bit format: leave it AUTO or set it ON")
  endif()
  set(VEXA_EXTENDED_IS_SOFT FALSE)
  set(vexa_why "VEXA_SOFT_EXTENDED=OFF")
elseif(VEXA_LONG_DOUBLE_IS_X87)
  set(VEXA_EXTENDED_IS_SOFT FALSE)
  set(vexa_why "long double is the x87's 80-bit format here")
else()
  set(VEXA_EXTENDED_IS_SOFT TRUE)
  set(vexa_why "long double is not the x87's 80-bit format on ${CMAKE_SYSTEM_PROCESSOR}")
endif()
if(VEXA_EXTENDED_IS_SOFT AND NOT VEXA_HAVE_INT128)
  message(FATAL_ERROR "The software extended type needs 128-bit integers (unsigned __int128), "
                      "which this target's compiler lacks")
endif()
if(VEXA_EXTENDED_IS_SOFT)
  message(STATUS "Extended type: the software 80-bit type (${vexa_why})")
else()
  message(STATUS "Extended type: the x87's long double (${vexa_why})")
endif()
