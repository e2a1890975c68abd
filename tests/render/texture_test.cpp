// SPDX-License-Identifier: MIT
#include <cstring>

#include "render/texture.h"
#include "support/context.h"

// ## texture-1: image paths carry a five-digit number from 1 to 256, nothing else
TEST(TexturePath, FiveDigitNames) {
    static const struct { const char* tn; int32_t i; const char* path; } kCases[] = {
        {"texture-1.1", 1, "vexamaps/map00001.jpg"},
        {"texture-1.2", 9, "vexamaps/map00009.jpg"},
        {"texture-1.3", 10, "vexamaps/map00010.jpg"},
        {"texture-1.4", 99, "vexamaps/map00099.jpg"},
        {"texture-1.5", 100, "vexamaps/map00100.jpg"},
        {"texture-1.6", 256, "vexamaps/map00256.jpg"},
        {"texture-1.7", 257, ""},
        {"texture-1.8", 0, ""},
        {"texture-1.9", -3, ""},
    };
    for (const auto& c : kCases) {
        // The junk prefill shows that a refused number empties the buffer instead of leaving it
        // untouched.
        char out[64] = "junk";
        // An empty expected path doubles as the expected failure: 257 has "", so the call must
        // return false.
        EXPECT_EQ(npTexturePath(c.i, out, sizeof out), c.path[0] != '\0') << c.tn;
        EXPECT_STREQ(out, c.path) << c.tn;
    }
    // The path for 1 takes 22 bytes with its terminator, so ten must give an empty string, not
    // "vexamaps/".
    char small[10] = "junk";
    EXPECT_FALSE(npTexturePath(1, small, sizeof small)) << "texture-1.10";
    EXPECT_STREQ(small, "") << "texture-1.10";
}
