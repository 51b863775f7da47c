#pragma once

#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/Image.h"

// Pixels of the drawing layer (premultiplied BGRA words) for tests.
namespace testsupport {

inline uint32_t opaque(uint8_t r, uint8_t g, uint8_t b) { return reelcore::platform::pixel::make(r, g, b, 255); }

// Each channel within `tolerance` of the expected pixel.
inline ::testing::AssertionResult near(uint32_t got, uint32_t expected, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << got << " vs 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// A picture of one colour.
inline reelcore::platform::RgbaImage solid(int w, int h, const reelcore::platform::Color& c) {
    reelcore::platform::RgbaImage image(w, h);
    reelcore::platform::fill(image, c);
    return image;
}

}  // namespace testsupport
