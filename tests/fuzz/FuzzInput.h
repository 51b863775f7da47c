#pragma once

// Helpers shared by the fuzz targets: values drawn from the fuzzer's bytes that reach the
// corners a plain byte copy rarely hits, and a check that stops the run when a promise breaks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unistd.h>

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

// Whether `text` is well-formed UTF-8 (the JSON writer refuses anything else).
inline bool isUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// A folder of this process's own under the temporary folder, made on the first call and
// removed when the process ends normally.
inline const std::filesystem::path& scratchFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            path = std::filesystem::temp_directory_path() / ("reelsmith-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes `bytes` to `name` (a relative path, folders made as needed) in the scratch folder,
// replacing what an earlier input left there, and returns its path.
inline std::filesystem::path scratchFile(const std::string& name, std::string_view bytes) {
    const auto path = scratchFolder() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

}  // namespace fuzz
