// Worker threads on Linux: POSIX threads.
#include "platform/thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "a thread handle fits the record");

bool npThreadStart(NPthread* thread, void* (*fn)(void* arg), void* arg) {
    pthread_t id;
    if (pthread_create(&id, nullptr, fn, arg) != 0) return false;
    thread->handle = (uint64_t)id;
    return true;
}

void npThreadJoin(NPthread* thread) { pthread_join((pthread_t)thread->handle, nullptr); }

void npThreadBlockBrokenPipe() {
    // SIGPIPE from a write is raised in the writing thread; blocked there it stays
    // pending and is dropped when the thread ends, and write() returns EPIPE.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
}

int32_t npThreadCores() {
    static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 1 ? (int32_t)cores : 1;
}
