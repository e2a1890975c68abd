// SPDX-License-Identifier: MIT
// The working arrays of a drawing pass stay at their high-water mark while a
// scene is drawn; every so many passes each gives back what the passes since
// have not needed, so a scene that needs far less (fewer glyphs, a smaller
// window) does not keep the memory of a larger one.
#ifndef VEXA_RENDER_ARRAY_TRIM_H
#define VEXA_RENDER_ARRAY_TRIM_H

#include <algorithm>
#include <cstddef>
#include <vector>

// How many passes an array's need is watched before what it did not use is
// given back: long enough that every view and output mode a session takes in
// turn (the eyes of stereo, the pick pass, the CPU rasteriser and GL alone,
// the camera coming nearer) falls inside one span, so an array is not freed
// in one and taken again in the next (seconds of drawing at any pace).
// Freed and taken again, the pages come back fresh from the system each time
// and the resident set follows the moment of the last trim.
constexpr int kNpTrimPasses = 1024;

// Gives back what `v` holds beyond twice `peak`, the most it needed lately;
// says whether it gave anything back.
template <typename T>
bool npArrayTrim(std::vector<T>* v, size_t peak) {
    constexpr size_t kKeep = 64 * 1024;  // bytes any array keeps
    if (v->capacity() * sizeof(T) > kKeep && v->capacity() > 2 * peak + 16) {
        // An eighth more than the peak: a pass a little above it does not double the array.
        std::vector<T> fresh;
        fresh.reserve(std::max(peak + peak / 8, v->size()));
        fresh.assign(v->begin(), v->end());
        v->swap(fresh);
        return true;
    }
    return false;
}

#endif
