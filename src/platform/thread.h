// SPDX-License-Identifier: MIT
// Worker threads for the few jobs that run beside the main thread (the scan of a
// large load). Locks and condition variables are the standard library's.
//
// What a worker may do. Everything else in the program runs on the main thread
// (the GLUT callbacks and what they call), so a part of npThreadParallel, and a
// thread of npThreadStart, keeps to this:
// - it may read the context and the nodes (the main thread waits in
//   npThreadParallel and writes nothing meanwhile; a started thread reads only
//   what was handed to it), and write only what its part was given: its slice
//   of the job's arrays, its own buffers;
// - it may allocate with malloc and new, map memory (platform/memory.h), read
//   and write files through platform/files.h, and call the pure helpers
//   (parsing and formatting numbers, a node file's line, matrix arithmetic);
// - it may not print (npPrintf and the rest of the console, the load report),
//   call GL, GLUT, X or GTK, make, adopt or free nodes (the node store and the
//   node pool), change the scene, the selection or the context, tell the history
//   (npNote*), or start another npThreadParallel (its parts would run alone).
// A part that meets a failure records it in its slice; the main thread reports it.
// One exception to "no GL": a thread given a GL context of its own
// (npPlatformGLContextShared, made on the main thread) may call GL in that
// context while it has it bound; the capture's reader of movie frames does,
// and only reads the window's back buffer while the main thread leaves it be.
#ifndef VEXA_PLATFORM_THREAD_H
#define VEXA_PLATFORM_THREAD_H

#include <cstdint>

struct NPthread {
    uint64_t handle;
};

// Starts fn(arg) on a new thread; false (nothing started) when the system refuses.
bool npThreadStart(NPthread* thread, void* (*fn)(void* arg), void* arg);
// Waits for a started thread to end.
void npThreadJoin(NPthread* thread);
// In the calling thread, a write to a pipe whose reader has gone fails (EPIPE)
// instead of raising the signal that ends the process. For threads that feed
// another program.
void npThreadBlockBrokenPipe();
// Cores online, at least 1.
int32_t npThreadCores();

// Runs fn(arg, part) for every part in [0, parts) on a pool of worker threads,
// the calling thread among them, and returns when all parts are done. The pool
// (cores - 1 threads, at most 15) starts on first use and lives as long as the
// process. One call at a time: a call made while another runs (from a part, or
// another thread) runs its parts on the calling thread alone. Without a pool
// (threads refused) every part runs on the caller.
void npThreadParallel(int32_t parts, void (*fn)(void* arg, int32_t part), void* arg);
// The threads that take parts, the caller included: how many parts keep all busy.
int32_t npThreadParallelWidth();
// Says that no parts follow soon (a frame's stages are over): the pool's
// threads go to sleep now instead of staying awake for the next job a while.
void npThreadParallelRest();

#endif
