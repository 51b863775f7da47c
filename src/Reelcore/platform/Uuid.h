#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reelcore {

// A 128-bit identifier: random version 4 when made new, read case-insensitively in the
// 8-4-4-4-12 hexadecimal form, written in upper case.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);
    std::string string() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace reelcore

template <>
struct std::hash<reelcore::Uuid> {
    size_t operator()(const reelcore::Uuid& u) const noexcept {
        size_t h = 0;
        for (auto b : u.bytes) h = h * 131 + b;
        return h;
    }
};
