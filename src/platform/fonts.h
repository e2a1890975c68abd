// SPDX-License-Identifier: MIT
// Fonts and the screen's pixel density, for the interface layer's text: the
// font files come from fontconfig (the user's own font set-up), the size from
// the density the desktop asks for.
#ifndef VEXA_PLATFORM_FONTS_H
#define VEXA_PLATFORM_FONTS_H

#include <cstdint>
#include <string>

// A font file fontconfig holds for `family` ("DejaVu Sans") that has a glyph
// for the code point `sample` (0: any). Fontconfig answers every request with
// its nearest font, so a match of another family is refused: false then, and
// when fontconfig cannot be used. `index` is the face inside a collection.
bool npPlatformFontFind(const char* family, uint32_t sample, std::string* path, int* index);

// The density the desktop asks text to be drawn at, in dots per inch: the
// Xft.dpi resource where it is set, else the monitor's physical size at the
// root window's point (x, y), else 96. Kept within 48 to 480.
float npPlatformScreenDpi(int x, int y);

// The same rule without a display, for tests: `xft_dpi` the resource's text
// (NULL when unset), then the monitor's pixels and millimetres (0: unknown).
float npPlatformDpiFrom(const char* xft_dpi, int width_px, float width_mm);

#endif
