// SPDX-License-Identifier: MIT
// The working arrays of a drawing pass stay at their high-water mark while a
// scene is drawn; every so many passes each gives back what the passes since
// have not needed, so a scene that needs far less (another view, fewer glyphs)
// does not keep the memory of a larger one.
#ifndef VEXA_RENDER_ARRAY_TRIM_H
#define VEXA_RENDER_ARRAY_TRIM_H

#include <algorithm>
#include <cstddef>
#include <vector>

// Gives back what `v` holds beyond twice `peak`, the most it needed lately.
template <typename T>
void npArrayTrim(std::vector<T>* v, size_t peak) {
    constexpr size_t kKeep = 64 * 1024;  // bytes any array keeps
    if (v->capacity() * sizeof(T) > kKeep && v->capacity() > 2 * peak + 16) {
        // An eighth more than the peak: a pass a little above it does not double the array.
        std::vector<T> fresh;
        fresh.reserve(std::max(peak + peak / 8, v->size()));
        fresh.assign(v->begin(), v->end());
        v->swap(fresh);
    }
}

#endif
