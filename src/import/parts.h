// SPDX-License-Identifier: MIT
// The importer's loops in parts on the worker threads (platform/thread.h says
// what a part may do): ranges of an index, each range whole on one thread.
#ifndef VEXA_IMPORT_PARTS_H
#define VEXA_IMPORT_PARTS_H

#include <algorithm>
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

#endif
