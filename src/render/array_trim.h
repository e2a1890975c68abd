// SPDX-License-Identifier: MIT
// The working arrays of a drawing pass stay at their high-water mark while a
// scene is drawn; every so many passes each gives back what the passes since
// have not needed, so a scene that needs far less (fewer glyphs, a smaller
// window) does not keep the memory of a larger one.
#ifndef VEXA_RENDER_ARRAY_TRIM_H
#define VEXA_RENDER_ARRAY_TRIM_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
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
template <typename T, typename A>
bool npArrayTrim(std::vector<T, A>* v, size_t peak) {
    constexpr size_t kKeep = 64 * 1024;  // bytes any array keeps
    if (v->capacity() * sizeof(T) > kKeep && v->capacity() > 2 * peak + 16) {
        // An eighth more than the peak: a pass a little above it does not double the array.
        std::vector<T, A> fresh;
        fresh.reserve(std::max(peak + peak / 8, v->size()));
        fresh.assign(v->begin(), v->end());
        v->swap(fresh);
        return true;
    }
    return false;
}

// An allocator whose new elements are left unset (default-initialised): for
// arrays that make room for many elements at once and fill every one of them
// afterwards, where zeroing them first is work thrown away.
template <typename T>
struct NPuninitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = NPuninitAllocator<U>;
    };
    NPuninitAllocator() = default;
    template <typename U>
    NPuninitAllocator(const NPuninitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

#endif
