// SPDX-License-Identifier: MIT
// Labels above the root towers of a scene that has source records (an import,
// or a node file with its record file): each tower's label at its top, nearest
// towers first, none overlapping another, so fewer show as the towers crowd
// together when the camera pulls back. F3 shows or hides them.
#ifndef VEXA_DISPLAY_LABELS_H
#define VEXA_DISPLAY_LABELS_H

#include <cstdint>
#include <vector>

#include "core/data.h"

// Labels drawn at most per frame; beyond this the nearest already cover the view.
constexpr int32_t kNPlabelMax = 400;

// A label placed on the screen (pixels from the bottom left).
struct NPlabelPlace {
    int32_t root_index;
    float x, y;          // the text's start, on its baseline
    float width;
    float depth;         // distance along the view, for the order
};

// Chooses the labels of the roots for the given matrices (column-major, as GL
// keeps them) and viewport: projects each tower's top, drops those behind the
// eye or off the screen, and keeps the nearest that do not overlap. `text_width`
// gives a label's width in pixels. No GL is called: tests use it without a window.
std::vector<NPlabelPlace> npLabelsPlace(NPdata* data, const float modelview[16],
                                        const float projection[16], const int32_t viewport[4],
                                        float world_scale, int32_t (*text_width)(const char*));

// Draws the labels over the scene just drawn with the current GL matrices; the
// scene was drawn `world_scale` times its size (the stereo path's 1/100). Does
// nothing in the pick pass, with the labels off, or without records.
void npLabelsDraw(NPdata* data, float world_scale);

// F3: the labels off or on (and says which).
void npLabelsToggle(NPdata* data);

#endif
