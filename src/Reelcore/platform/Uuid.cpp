/*
 * Makes, reads and writes identifiers whose sixteen bytes stand in the same order as their digits
 * in the text. Only random shares state, one engine for the whole process behind a lock.
 */
#include "Reelcore/platform/Uuid.h"

#include <mutex>
#include <random>

namespace reelcore {

Uuid Uuid::random() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    Uuid u;
    {
        std::lock_guard lock(mutex);
        // Two 64-bit draws fill the sixteen bytes, each spread from its lowest byte up.
        for (size_t i = 0; i < 16; i += 8) {
            uint64_t r = engine();
            for (size_t k = 0; k < 8; ++k) u.bytes[i + k] = uint8_t(r >> (8 * k));
        }
    }
    u.bytes[6] = uint8_t((u.bytes[6] & 0x0F) | 0x40);  // version 4
    u.bytes[8] = uint8_t((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // With the length fixed, text[i + 1] stays in range, and the 32 places left beside the four
    // hyphens fill exactly 16 bytes.
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[byte++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::string Uuid::string() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // Bytes 4, 6, 8 and 10 follow the hyphens that parse expects at positions 8, 13, 18 and
        // 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0x0F];
    }
    return s;
}

}  // namespace reelcore
