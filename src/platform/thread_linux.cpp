// Worker threads on Linux: POSIX threads.
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "a thread handle fits the record");

bool npThreadStart(NPthread* thread, void* (*fn)(void* arg), void* arg) {
    pthread_t id;
    if (pthread_create(&id, nullptr, fn, arg) != 0) return false;
    thread->handle = (uint64_t)id;
    return true;
}

void npThreadJoin(NPthread* thread) { pthread_join((pthread_t)thread->handle, nullptr); }

int32_t npThreadCores() {
    static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 1 ? (int32_t)cores : 1;
}
