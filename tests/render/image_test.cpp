// SPDX-License-Identifier: MIT
// The checked image decoder: the build's maps decode, hostile variants of them are
// refused (or decode within the limits) without reading or writing out of bounds.
#include <gtest/gtest.h>

#include "render/hostile_images.h"
#include "render/image.h"

#include <string>
#include <vector>

// ## image-1: every texture map of the build decodes to its own pixels
TEST(ImageDecode, BuildMaps) {
    for (int n = 1; n <= 8; n++) {
        std::string bytes = npTestAssetMap(n);
        ASSERT_FALSE(bytes.empty()) << n;
        NPimage image;
        const char* reason = nullptr;
        ASSERT_TRUE(npImageDecode((const unsigned char*)bytes.data(), bytes.size(), &image, &reason))
            << n << ": " << reason;
        EXPECT_GT(image.width, 0);
        EXPECT_GT(image.height, 0);
        EXPECT_TRUE(image.channels == 1 || image.channels == 3) << n;
        npImageFree(&image);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// ## image-2: hostile variants: refused with a reason, or within every limit
TEST(ImageDecode, HostileVariants) {
    int refused = 0;
    for (const NPtestHostileImage& h : npTestHostileImages()) {
        // An exact-size heap copy, so a read past the end trips the sanitizer.
        std::vector<unsigned char> copy(h.bytes.begin(), h.bytes.end());
        NPimage image;
        const char* reason = nullptr;
        bool ok = npImageDecode(copy.empty() ? nullptr : copy.data(), copy.size(), &image, &reason);
        if (ok) {
            EXPECT_LE(image.width, kNPimageSideMax) << h.name;
            EXPECT_LE(image.height, kNPimageSideMax) << h.name;
            EXPECT_LE((int64_t)image.width * image.height, kNPimagePixelsMax) << h.name;
            npImageFree(&image);
        } else {
            refused++;
            ASSERT_NE(reason, nullptr) << h.name;
            EXPECT_EQ(image.pixels, nullptr) << h.name;
        }
    }
    EXPECT_GE(refused, 8) << "the plainly broken ones at least";
}

namespace {

void putLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + (size_t)i] = (char)(v >> (8 * i));
}

// A 2 x 2 BMP whose first stored row is red and second blue; bottom-up files
// store the bottom row first, top-down ones (negative height) the top row.
std::string twoRowBmp(int32_t width, int32_t height) {
    const size_t rows = (size_t)(height < 0 ? -height : height);
    const size_t row = ((size_t)width * 3 + 3) & ~(size_t)3;
    std::string b(54 + row * rows, '\0');
    b[0] = 'B', b[1] = 'M';
    putLe32(b, 2, (uint32_t)b.size());
    putLe32(b, 10, 54);
    putLe32(b, 14, 40);
    putLe32(b, 18, (uint32_t)width);
    putLe32(b, 22, (uint32_t)height);
    b[26] = 1, b[28] = 24;
    for (size_t y = 0; y < rows; y++)
        for (size_t x = 0; x < (size_t)width; x++)
            b[54 + y * row + x * 3 + (y == 0 ? 2 : 0)] = (char)0xFF;  // BGR: red, then blue
    return b;
}

uint32_t crc32Of(const std::string& bytes, size_t from) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); i++) {
        c ^= (uint8_t)bytes[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG of a header and its end only: enough for the size to be read.
std::string pngHeader(uint32_t width, uint32_t height) {
    auto be = [](std::string& b, uint32_t v) {
        for (int i = 3; i >= 0; i--) b += (char)(v >> (8 * i));
    };
    std::string b("\x89PNG\r\n\x1a\n", 8);
    be(b, 13);
    const size_t ihdr = b.size();
    b += "IHDR";
    be(b, width);
    be(b, height);
    b += std::string("\x08\x00\x00\x00\x00", 5);
    be(b, crc32Of(b, ihdr));
    be(b, 0);
    std::string end = "IEND";
    be(end, crc32Of(end, 0));
    return b + end;
}

}  // namespace

// ## image-3: sizes from the header: a BMP stored top-down decodes the right way
// up; no pixels at all, or more than the limits, is refused with that reason
TEST(ImageDecode, SizesFromTheHeader) {
    const char* kTooLarge = "the image is larger than 4096 x 4096 pixels or 8192 along a side";
    const char* kNoPixels = "the image has no pixels (a side of 0)";
    const struct { const char* what; std::string bytes; const char* reason; bool top_red; } kCases[] = {
        {"bottom-up BMP", twoRowBmp(2, 2), nullptr, false},
        {"top-down BMP", twoRowBmp(2, -2), nullptr, true},
        {"0 x 0 BMP", twoRowBmp(0, 0), kNoPixels, false},
        {"1 x 100000 PNG", pngHeader(1, 100000), kTooLarge, false},
        {"9000 x 1 PNG", pngHeader(9000, 1), kTooLarge, false},
        {"0 x 5 PNG", pngHeader(0, 5), kNoPixels, false},
    };
    for (const auto& c : kCases) {
        std::vector<unsigned char> copy(c.bytes.begin(), c.bytes.end());
        NPimage image;
        const char* reason = nullptr;
        const bool ok = npImageDecode(copy.data(), copy.size(), &image, &reason);
        if (c.reason) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_STREQ(reason, c.reason) << c.what;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << reason;
        EXPECT_EQ(image.width, 2) << c.what;
        EXPECT_EQ(image.height, 2) << c.what;
        ASSERT_EQ(image.channels, 3) << c.what;
        // The first row of the picture is its top row.
        EXPECT_EQ(image.pixels[0], c.top_red ? 255 : 0) << c.what;
        EXPECT_EQ(image.pixels[2], c.top_red ? 0 : 255) << c.what;
        npImageFree(&image);
    }
}
