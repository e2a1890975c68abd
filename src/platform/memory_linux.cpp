// Large memory on Linux: anonymous mappings and madvise. Huge pages are advice:
// where the kernel has none, the same memory works on small pages.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

// Only the whole pages inside [p, p + bytes) are advised.
static void adviseHuge(void* p, size_t bytes) {
    const uintptr_t first = ((uintptr_t)p + 4095) & ~(uintptr_t)4095;
    const uintptr_t last = ((uintptr_t)p + bytes) & ~(uintptr_t)4095;
    if (last > first) madvise((void*)first, last - first, MADV_HUGEPAGE);
}

// Twice the size is mapped and the unaligned ends go back.
void* npMemoryMapAligned(size_t bytes) {
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = (uintptr_t)raw;
    const uintptr_t aligned = (start + bytes - 1) & ~(uintptr_t)(bytes - 1);
    const uintptr_t end = start + 2 * bytes;
    if (aligned > start) munmap(raw, aligned - start);
    if (end > aligned + bytes) munmap((void*)(aligned + bytes), end - aligned - bytes);
    adviseHuge((void*)aligned, bytes);
    return (void*)aligned;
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
