// The checked image decoder: the build's maps decode, hostile variants of them are
// refused (or decode within the limits) without reading or writing out of bounds.
#include <gtest/gtest.h>

#include "render/hostile_images.h"
#include "render/image.h"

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
