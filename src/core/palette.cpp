// SPDX-License-Identifier: MIT
// The colour palette a node's colour index selects from.
#include "core/palette.h"

const NPubyteRGBA kNPpalette[kNPpaletteSize] = {
    {50, 101, 101, 0}, {0, 255, 0, 0},     {255, 0, 0, 0},     {0, 0, 255, 0},
    {255, 255, 0, 0},  {152, 0, 255, 0},   {255, 168, 0, 0},   {0, 255, 255, 0},
    {255, 0, 255, 0},  {0, 153, 0, 0},     {185, 153, 102, 0}, {255, 180, 255, 0},
    {0, 152, 255, 0},  {185, 255, 0, 0},   {152, 0, 0, 0},     {127, 127, 127, 0},
    {127, 127, 255, 0}, {197, 82, 0, 0},   {0, 0, 0, 0},       {255, 255, 255, 0},
};

void npPaletteColor(int32_t* index, NPubyteRGBA* color) {
    int32_t i = *index % kNPpaletteSize;   // C++ remainder keeps the sign of the index
    if (i < 0) i += kNPpaletteSize;
    *index = i;
    color->r = kNPpalette[i].r;
    color->g = kNPpalette[i].g;
    color->b = kNPpalette[i].b;
}
