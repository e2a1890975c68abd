// SPDX-License-Identifier: MIT
// Large memory on Linux: anonymous mappings, madvise and read-only file mappings.
// Huge pages are advice: where the kernel has none, the same memory works on
// small pages.
#include "platform/memory.h"

#include <signal.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

// The system's page size, read once (a thread-safe static) and never changed.
static uintptr_t pageBytes() {
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    return page;
}

// Only the whole pages inside [p, p + bytes) are advised.
static void adviseHuge(void* p, size_t bytes) {
    const uintptr_t page_bytes = pageBytes();
    const uintptr_t first = ((uintptr_t)p + page_bytes - 1) & ~(page_bytes - 1);
    const uintptr_t last = ((uintptr_t)p + bytes) & ~(page_bytes - 1);
    if (last > first) madvise((void*)first, last - first, MADV_HUGEPAGE);
}

// Twice the size is mapped and the unaligned ends go back.
void* npMemoryMapAligned(size_t bytes, bool huge) {
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = (uintptr_t)raw;
    const uintptr_t aligned = (start + bytes - 1) & ~(uintptr_t)(bytes - 1);
    const uintptr_t end = start + 2 * bytes;
    if (aligned > start) munmap(raw, aligned - start);
    if (end > aligned + bytes) munmap((void*)(aligned + bytes), end - aligned - bytes);
    if (huge) adviseHuge((void*)aligned, bytes);
    return (void*)aligned;
}

void* npMemoryMapAlignedNow(size_t bytes, bool huge) {
    void* block = npMemoryMapAligned(bytes, huge);
    if (!block) return nullptr;
    // One write a page: on a huge page the first one faults in all of it. The
    // block is fresh and nobody else's yet, and its bytes are zero already.
    const uintptr_t page_bytes = pageBytes();
    for (uintptr_t at = (uintptr_t)block; at < (uintptr_t)block + bytes; at += page_bytes)
        *(volatile char*)at = 0;
    return block;
}

void* npMemoryMapResident(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    adviseHuge(block, bytes);
    // Slices of whole 2 MiB, one write a page, on up to eight threads; the
    // calling thread takes the first slice itself.
    constexpr size_t kSlice = (size_t)2 << 20;
    const size_t slices = (bytes + kSlice - 1) / kSlice;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    size_t workers = cores > 1 ? (size_t)cores : 1;
    if (workers > 8) workers = 8;
    if (workers > slices) workers = slices;
    const uintptr_t page_bytes = pageBytes();
    const uintptr_t base = (uintptr_t)block;
    auto touch = [=](size_t worker) {
        for (size_t k = worker; k < slices; k += workers) {
            const uintptr_t from = base + k * kSlice;
            const uintptr_t to = from + kSlice < base + bytes ? from + kSlice : base + bytes;
            for (uintptr_t at = from; at < to; at += page_bytes) *(volatile char*)at = 0;
        }
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; w++) {
        try {
            threads.emplace_back(touch, w);
        } catch (...) {
            // No thread: this thread touches that share too.
            for (size_t k = w; k < slices; k += workers) {
                const uintptr_t from = base + k * kSlice;
                const uintptr_t to = from + kSlice < base + bytes ? from + kSlice : base + bytes;
                for (uintptr_t at = from; at < to; at += page_bytes) *(volatile char*)at = 0;
            }
        }
    }
    touch(0);
    for (std::thread& t : threads) t.join();
    return block;
}

void npMemoryUnmap(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
}

char* npTextBufferNew(size_t bytes) {
    char* buffer = (char*)malloc(bytes);
    if (buffer) adviseHuge(buffer, bytes);
    return buffer;
}

void npTextBufferFree(char* buffer) { free(buffer); }

// ---- file views

// A read of a mapped page that lies past the end of its file (someone shortened
// the file after it was mapped) raises SIGBUS in the reading thread. The handler
// puts zero pages over the rest of that view and lets the read go on; a SIGBUS
// anywhere else goes to the handler that was there before, or ends the process
// as it would have.
namespace {
constexpr int kViewsMax = 16;

// Process-wide, as the signal handler is. A live view is [start, end) with start
// set; the handler only reads the slots (atomics), and threads take and give
// back slots under the mutex.
struct ViewSlot {
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
};
ViewSlot s_views[kViewsMax];
std::mutex s_views_mutex;  // taking and giving back slots
struct sigaction s_previous_bus;
std::once_flag s_bus_installed;

void onBusError(int sig, siginfo_t* info, void* context) {
    const uintptr_t page_bytes = pageBytes();
    const uintptr_t at = (uintptr_t)info->si_addr;
    for (ViewSlot& v : s_views) {
        const uintptr_t start = v.start.load(std::memory_order_acquire);
        const uintptr_t end = v.end.load(std::memory_order_acquire);
        if (!start || at < start || at >= end) continue;
        const uintptr_t page = at & ~(page_bytes - 1);
        if (mmap((void*)page, end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                 0) != MAP_FAILED)
            return;  // the read is retried and finds zeros
    }
    const struct sigaction& before = s_previous_bus;
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);
        return;
    }
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);  // pending until the handler returns, then as without one
}

void installBusHandler() {
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &s_previous_bus);
}
}  // namespace

const char* npMemoryMapFile(int fd, size_t bytes) {
    if (bytes == 0 || fd < 0) return nullptr;
    std::call_once(s_bus_installed, installBusHandler);
    std::lock_guard<std::mutex> lock(s_views_mutex);
    ViewSlot* slot = nullptr;
    for (ViewSlot& v : s_views)
        if (!v.start.load(std::memory_order_relaxed)) {
            slot = &v;
            break;
        }
    if (!slot) return nullptr;
    // The cached pages are mapped at once: the readers then take no faults.
    void* view = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (view == MAP_FAILED) return nullptr;
    const uintptr_t page_bytes = pageBytes();
    const uintptr_t start = (uintptr_t)view;
    slot->end.store((start + bytes + page_bytes - 1) & ~(page_bytes - 1), std::memory_order_release);
    slot->start.store(start, std::memory_order_release);
    return (const char*)view;
}

void npMemoryUnmapFile(const char* view, size_t bytes) {
    if (!view) return;
    std::lock_guard<std::mutex> lock(s_views_mutex);
    for (ViewSlot& v : s_views)
        if (v.start.load(std::memory_order_relaxed) == (uintptr_t)view) {
            v.start.store(0, std::memory_order_release);
            v.end.store(0, std::memory_order_release);
        }
    munmap((void*)view, bytes);
}

void npMemoryReturnFree() { malloc_trim(0); }

void npMemoryHeapSetUp() {
    // A fixed bound also turns off the sliding one (mallopt(3)). Growing such a
    // block is a remap of its pages, not a copy.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

uint64_t npMemoryPhysical() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? (uint64_t)pages * (uint64_t)size : 0;
}
