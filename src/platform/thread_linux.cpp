// SPDX-License-Identifier: MIT
// Worker threads on Linux: POSIX threads.
#include "platform/thread.h"
#include "platform/clock.h"

#include <atomic>
#include <mutex>

#include <pthread.h>
#include <sched.h>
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

//------------------------------------------------------------------------------
// The pool for parallel parts
//------------------------------------------------------------------------------

namespace {

// Waiting is on the words themselves (futexes under std::atomic's wait): a
// posted job wakes every worker at once, none waits for a lock another holds.
// A worker stays awake a while before it sleeps (kAwakeSeconds), so the jobs of
// one frame, which follow each other within a few milliseconds, find it there.
struct Pool {
    std::atomic<uint32_t> generation{0};  // the job posted last
    void (*fn)(void*, int32_t) = nullptr;
    void* arg = nullptr;
    std::atomic<int32_t> parts{0};
    // The job (high half) and its next part (low half) in one word: a worker
    // still at an earlier job sees another job there and takes nothing.
    std::atomic<uint64_t> ticket{0};
    std::atomic<int32_t> finished{0};
    // Bumped when no job follows soon: a worker staying awake goes to sleep.
    std::atomic<uint32_t> rest{0};
    std::atomic<uint32_t> job_rest{0};  // rest as the last job was posted
    int32_t workers = 0;
};

Pool* s_pool = nullptr;
std::mutex s_start_lock;
std::atomic<bool> s_busy{false};

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The poster polls for the last parts about a tenth of a millisecond before it sleeps.
constexpr int kSpins = 4096;
// A worker polls this long after its last part before it sleeps, giving its
// core to any thread that wants it all the while. A sleeping thread's core is
// let go: woken, on a virtual machine above all, it comes back late and slow,
// so the stages that follow each other at once (the rasteriser's placing and
// binning, its tiles) find their workers awake. Longer gaps are the main
// thread's own work (drawing in order, GL's read-back), where every worker
// polling for 2 ms took a tenth of the frame's CPU time and the cores GL's own
// threads wanted. Between frames it sleeps at once (npThreadParallelRest).
constexpr double kAwakeSeconds = 0.3e-3;
constexpr int kPollsPerYield = 64;

// Returns once job `seen` is no longer the last posted, the pool is told to
// rest (after `rest`), or the time to stay awake is up.
void stayAwake(const Pool* pool, uint32_t seen, uint32_t rest) {
    const double until = npPlatformNowSeconds() + kAwakeSeconds;
    for (int poll = 1; pool->generation.load(std::memory_order_relaxed) == seen; poll++) {
        if (pool->rest.load(std::memory_order_relaxed) != rest) return;
        spinPause();
        if (poll % kPollsPerYield == 0) {
            sched_yield();
            if (npPlatformNowSeconds() > until) return;
        }
    }
}

// Takes parts of job `job` until none are left.
void runParts(Pool* pool, uint32_t job) {
    for (;;) {
        uint64_t t = pool->ticket.load();
        if (static_cast<uint32_t>(t >> 32) != job) return;
        const int32_t parts = pool->parts.load();
        const int32_t part = static_cast<int32_t>(t & 0xffffffffu);
        if (part >= parts) return;
        if (!pool->ticket.compare_exchange_weak(t, t + 1)) continue;
        pool->fn(pool->arg, part);
        if (pool->finished.fetch_add(1) + 1 == parts) pool->finished.notify_all();
    }
}

void* workerLoop(void* arg) {
    Pool* pool = static_cast<Pool*>(arg);
    pthread_setname_np(pthread_self(), "vexa-pool");
    uint32_t seen = 0;
    uint32_t rest = pool->rest.load();
    for (;;) {
        stayAwake(pool, seen, rest);
        pool->generation.wait(seen);
        seen = pool->generation.load();
        // As the job was posted: a rest said since (while it ran, or before a
        // worker woken late got here) ends the wait after it.
        rest = pool->job_rest.load();
        runParts(pool, seen);
    }
    return nullptr;
}

Pool* pool() {
    std::lock_guard<std::mutex> hold(s_start_lock);
    if (s_pool) return s_pool;
    Pool* made = new Pool;
    int32_t want = npThreadCores() - 1;
    if (want > 15) want = 15;
    for (int32_t i = 0; i < want; i++) {
        NPthread t;
        if (!npThreadStart(&t, workerLoop, made)) break;
        pthread_detach((pthread_t)t.handle);
        made->workers++;
    }
    s_pool = made;
    return s_pool;
}

}  // namespace

int32_t npThreadParallelWidth() { return pool()->workers + 1; }

void npThreadParallelRest() {
    if (s_pool) s_pool->rest.fetch_add(1);
}

void npThreadParallel(int32_t parts, void (*fn)(void* arg, int32_t part), void* arg) {
    if (parts <= 0) return;
    Pool* p = pool();
    bool expected = false;
    if (parts == 1 || p->workers == 0 || !s_busy.compare_exchange_strong(expected, true)) {
        for (int32_t k = 0; k < parts; k++) fn(arg, k);
        return;
    }
    // One poster at a time (s_busy): the job's fields are its own until the
    // ticket is opened.
    const uint32_t job = p->generation.load() + 1;
    // Closed first: a worker still at the last job, which read the ticket
    // before this, cannot take a part once parts below changes.
    p->ticket.store((static_cast<uint64_t>(job) << 32) | 0x7fffffffu);
    p->fn = fn;
    p->arg = arg;
    p->parts.store(parts);
    p->finished.store(0);
    p->ticket.store(static_cast<uint64_t>(job) << 32);  // opened
    p->job_rest.store(p->rest.load());
    p->generation.store(job);
    p->generation.notify_all();
    runParts(p, job);
    for (int spin = 0; spin < kSpins && p->finished.load(std::memory_order_relaxed) != parts; spin++) spinPause();
    for (int32_t f = p->finished.load(); f != parts; f = p->finished.load()) p->finished.wait(f);
    s_busy.store(false);
}
