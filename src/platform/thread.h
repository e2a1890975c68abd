// Worker threads for the few jobs that run beside the main thread (the scan of a
// large load). Locks and condition variables are the standard library's.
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

#endif
