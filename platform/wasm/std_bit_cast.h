// std_bit_cast.h - std::bit_cast for the WebAssembly build.
//
// Debian's emscripten (3.1.6) ships a libc++ without C++20's std::bit_cast,
// though its compiler has the builtin that the standard one is made of. The
// WebAssembly build includes this header ahead of every source.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
// Reinterprets the bytes of `from` as a `To` of the same size.
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of the same size");
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
