#pragma once

// Helpers shared by the fuzz targets: values drawn from the fuzzer's bytes that reach the
// corners a plain byte copy rarely hits, and a check that stops the run when a promise breaks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

namespace fuzz {

// Stops the run as a crash, so libFuzzer keeps the input.
inline void require(bool condition, const char* promise) {
    if (condition) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// Any double: the raw bit pattern (NaN, infinities, subnormals), a value near the limits the
// code compares with, a small decimal, or a value from the whole range.
inline double anyDouble(FuzzedDataProvider& in) {
    static constexpr double special[] = {
        0.0, -0.0, 0.001, 0.05, 0.2, 1.0, 15.0, 30.0, 30.000001, 1e300, -1e300,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(), std::numeric_limits<double>::denorm_min(), 0x1p63, -0x1p63,
    };
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            uint64_t bits = in.ConsumeIntegral<uint64_t>();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case 1: return in.PickValueInArray(special);
        case 2: return in.ConsumeIntegralInRange<int32_t>(-100'000, 100'000) / 100.0;
        default: return in.ConsumeFloatingPoint<double>();
    }
}

// Any integer of type T: small values around zero most of the time, else the whole range.
template <typename T>
T anyInteger(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return T(in.ConsumeIntegralInRange<int32_t>(-4, 4000));
    return in.ConsumeIntegral<T>();
}

}  // namespace fuzz
