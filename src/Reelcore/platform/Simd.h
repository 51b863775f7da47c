#pragma once

// Vector paths chosen at run time: code for AVX2 is compiled beside the baseline x86-64 code (which
// has SSE2) and taken only on processors that have it.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#include <immintrin.h>
#define REELCORE_AVX2 1

namespace reelcore::platform {

inline bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

}  // namespace reelcore::platform
#endif
