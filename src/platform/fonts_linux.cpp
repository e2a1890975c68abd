// SPDX-License-Identifier: MIT
// Font lookup through fontconfig and the screen's density from the X server.
#include "platform/fonts.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/screen.h"

// Both outputs are written together and only on success, so a caller's values survive a false
// return.
bool npPlatformFontFind(const char* family, uint32_t sample, std::string* path, int* index) {
    if (!family || !path || !index) return false;
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The family alone is asked for, and the sample checked on the match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    // Fontconfig needs the user's rules and then the defaults filled into the pattern before
    // matching; without them the match can be wrong.
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    if (match && result == FcResultMatch) {
        FcChar8* file = nullptr;
        FcChar8* matched_family = nullptr;
        FcCharSet* charset = nullptr;
        int face = 0;
        // A family name may come in several languages: any of them will do.
        bool same_family = false;
        // The index runs until fontconfig reports no further name, which ends the loop. The
        // comparison ignores ASCII case, so "dejavu sans" accepts "DejaVu Sans".
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matched_family) == FcResultMatch; i++)
            if (strcasecmp(reinterpret_cast<const char*>(matched_family), family) == 0) same_family = true;
        // A sample of 0 skips the charset lookup, and the charset is read only once that lookup
        // has succeeded.
        const bool has_sample = !sample || (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
                                            FcCharSetHasChar(charset, sample));
        if (same_family && has_sample && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            if (FcPatternGetInteger(match, FC_INDEX, 0, &face) != FcResultMatch) face = 0;
            *path = reinterpret_cast<const char*>(file);
            *index = face;
            found = true;
        }
    }
    // The file name and charset belong to the match, so it is released only after the path has
    // been copied out.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// Tries the resource text, then the monitor, then 96. For example, 1920 pixels over 508 mm give
// 1920 * 25.4 / 508 = 96.
float npPlatformDpiFrom(const char* xft_dpi, int width_px, float width_mm) {
    constexpr float kMin = 48.0f, kMax = 480.0f;
    auto clamp = [&](float dpi) { return dpi < kMin ? kMin : dpi > kMax ? kMax : dpi; };
    if (xft_dpi && *xft_dpi) {
        char* end = nullptr;
        const float dpi = strtof(xft_dpi, &end);
        while (end && (*end == ' ' || *end == '\t')) end++;
        // The whole text must be a positive number, trailing blanks aside: "120 " gives 120 and
        // "20" is raised to 48, while "96dpi" falls through to the monitor.
        if (end != xft_dpi && end && *end == '\0' && dpi > 0.0f) return clamp(dpi);
    }
    // A size under 10 cm across is no monitor's (some servers invent one).
    if (width_px > 0 && width_mm >= 100.0f) return clamp(width_px * 25.4f / width_mm);
    return 96.0f;
}

float npPlatformScreenDpi(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    std::string xft;
    bool have_xft = false;
    if (display) {
        XrmInitialize();
        if (const char* resources = XResourceManagerString(display)) {
            XrmDatabase db = XrmGetStringDatabase(resources);
            char* type = nullptr;
            XrmValue value = {0, nullptr};
            if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                // The value points into the database, so it is copied before that is destroyed;
                // its size bounds the search for the terminator.
                xft.assign(value.addr, strnlen(value.addr, value.size));
                have_xft = true;
            }
            if (db) XrmDestroyDatabase(db);
        }
        XCloseDisplay(display);
    }
    NPscreenInfo info;
    // The monitor is consulted only when the resource is absent. A resource that is present but
    // unusable ends at 96, as no width goes with it.
    if (!have_xft && npPlatformScreenAt(x, y, &info))
        return npPlatformDpiFrom(nullptr, info.width, info.width_mm);
    return npPlatformDpiFrom(have_xft ? xft.c_str() : nullptr, 0, 0.0f);
}
