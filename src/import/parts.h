// SPDX-License-Identifier: MIT
// The importer's loops in parts on the worker threads (platform/thread.h says
// what a part may do): ranges of an index, each range whole on one thread.
#ifndef VEXA_IMPORT_PARTS_H
#define VEXA_IMPORT_PARTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/thread.h"

// The parts a loop of n steps takes: one with `threads` 1, else about one per
// `grain` steps, up to four per thread of the pool.
inline int32_t npImportParts(int64_t n, int32_t threads, int64_t grain) {
    if (threads == 1) return 1;
    return (int32_t)std::clamp<int64_t>(n / grain, 1, 4 * (int64_t)npThreadParallelWidth());
}

// Runs fn(from, to) over ranges of [0, n), each of `grain` or more steps, in
// parts on the worker threads (one part with `threads` 1), and returns when all
// are done.
template <class Fn>
void npImportInParts(int64_t n, int32_t threads, const Fn& fn, int64_t grain = 16384) {
    struct Job {
        const Fn* fn;
        int64_t n;
        int32_t parts;
    } job{&fn, n, npImportParts(n, threads, grain)};
    npThreadParallel(job.parts, [](void* arg, int32_t part) {
        const Job& j = *static_cast<const Job*>(arg);
        (*j.fn)(j.n * part / j.parts, j.n * (part + 1) / j.parts);
    }, &job);
}

// Touches every page of a fresh store of `bytes` in parts on the worker threads,
// before this thread fills it: the kernel's zeroing of those pages is then
// shared out instead of falling on this thread alone, page by page. The store
// may be raw (allocated, nothing made in it yet): only bytes are written.
inline void npImportFaultIn(void* store, size_t bytes, int32_t threads) {
    constexpr size_t kPage = 4096;
    if (threads == 1 || bytes < ((size_t)16 << 20)) return;
    volatile char* const first = static_cast<char*>(store);
    npImportInParts((int64_t)(bytes / kPage), threads, [first](int64_t from, int64_t to) {
        for (int64_t page = from; page < to; page++) first[(size_t)page * kPage] = 0;
    }, 1024);
}

#endif
