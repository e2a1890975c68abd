// SPDX-License-Identifier: MIT
// The platform's pieces for text: a keysym as a key's label, the screen's
// density from what the desktop and the monitor say, and fonts by family.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "platform/fonts.h"
#include "platform/keys.h"

namespace {

// ## text-p1: a keysym's label: Latin-1, Unicode, the old Cyrillic and Greek
// keysyms and dead keys give their character in UTF-8; keys without text give
// nothing
TEST(PlatformText, KeysymLabels) {
    static const struct { unsigned long keysym; const char* want; } kCases[] = {
        {XK_minus, "-"}, {XK_parenright, ")"}, {XK_ampersand, "&"}, {XK_eacute, "\xc3\xa9"},
        {XK_section, "\xc2\xa7"}, {XK_Cyrillic_zhe, "\xd0\xb6"}, {XK_Greek_theta, "\xce\xb8"},
        {0x1000416, "\xd0\x96"}, {0x10020AC, "\xe2\x82\xac"}, {XK_dead_circumflex, "^"},
        {XK_dead_diaeresis, "\xc2\xa8"}, {XK_Return, ""}, {XK_F1, ""}, {XK_Shift_L, ""},
    };
    for (const auto& c : kCases) {
        char out[8] = "x";
        const bool good = npPlatformKeysymText(c.keysym, out, sizeof out);
        EXPECT_EQ(good, c.want[0] != '\0') << std::hex << c.keysym;
        EXPECT_EQ(std::string(out), c.want) << std::hex << c.keysym;
    }
    char small[2] = "x";
    EXPECT_FALSE(npPlatformKeysymText(XK_eacute, small, sizeof small)) << "no room: nothing half written";
    EXPECT_STREQ(small, "");
}

// ## text-p2: the density: Xft.dpi where it is a number, else the monitor's
// pixels over its width, else 96; always within 48 to 480
TEST(PlatformText, DensityRule) {
    static const struct { const char* xft; int px; float mm; float want; } kCases[] = {
        {"192", 3840, 600.0f, 192.0f}, {" 144 ", 0, 0.0f, 144.0f}, {"abc", 3840, 508.0f, 192.0f},
        {nullptr, 1920, 508.0f, 96.0f}, {nullptr, 3840, 344.0f, 283.5f}, {nullptr, 1024, 50.0f, 96.0f},
        {nullptr, 0, 0.0f, 96.0f}, {"2000", 0, 0.0f, 480.0f}, {"10", 0, 0.0f, 48.0f}, {"-5", 1920, 508.0f, 96.0f},
    };
    for (const auto& c : kCases)
        EXPECT_NEAR(npPlatformDpiFrom(c.xft, c.px, c.mm), c.want, 0.5f) << (c.xft ? c.xft : "(none)") << " " << c.px;
}

// ## text-p3: a family fontconfig has is found with its file; one it lacks is
// refused rather than answered with another family
TEST(PlatformText, FontByFamily) {
    std::string path;
    int index = -1;
    ASSERT_TRUE(npPlatformFontFind("DejaVu Sans", 'A', &path, &index));
    EXPECT_NE(path.find("DejaVuSans"), std::string::npos) << path;
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(npPlatformFontFind("No Such Family Vexa", 'A', &path, &index));
    EXPECT_FALSE(npPlatformFontFind("DejaVu Sans", 0x6771, &path, &index)) << "it has no ideographs";
}

}  // namespace
