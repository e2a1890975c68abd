// SPDX-License-Identifier: MIT
// Id colours and their decoding, without a window.
#include "render/pick.h"

#include <gtest/gtest.h>

namespace {

// ## pick-1: an id colour carries the id in red, green and blue, alpha 255
TEST(PickColor, EncodesAndDecodesIds) {
    static const struct { const char* tn; int32_t id; uint8_t r, g, b; } kCases[] = {
        {"pick-1.1", 1, 0, 0, 1},
        {"pick-1.2", 262143, 3, 255, 255},
        {"pick-1.3", 70000, 1, 17, 112},
        {"pick-1.4", 256, 0, 1, 0},
        {"pick-1.5", 65536, 1, 0, 0},
    };
    for (const auto& c : kCases) {
        NPubyteRGBA color = npPickColor(c.id);
        EXPECT_EQ(color.r, c.r) << c.tn;
        EXPECT_EQ(color.g, c.g) << c.tn;
        EXPECT_EQ(color.b, c.b) << c.tn;
        EXPECT_EQ(color.a, 255) << c.tn;
        EXPECT_EQ(npPickDecode(color.r, color.g, color.b), c.id) << c.tn;
    }
}

// ## pick-2: colours past the last id, black and the type-3 colour decode as no node
TEST(PickColor, DecodesOutOfRangeAsNothing) {
    static const struct { const char* tn; uint8_t r, g, b; int32_t id; } kCases[] = {
        {"pick-2.1", 4, 0, 0, 0},        // 262144
        {"pick-2.2", 255, 255, 255, 0},  // a white glyph colour
        {"pick-2.3", 0, 0, 0, 0},        // background
        {"pick-2.4", 3, 255, 255, 262143},
    };
    for (const auto& c : kCases) EXPECT_EQ(npPickDecode(c.r, c.g, c.b), c.id) << c.tn;

    NPubyteRGBA t3 = npPickColorType3();
    EXPECT_EQ(npPickDecode(t3.r, t3.g, t3.b), 0) << "pick-2.5";
    EXPECT_EQ(t3.a, 255) << "pick-2.5";
}

}  // namespace
