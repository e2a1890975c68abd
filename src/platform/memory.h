// Large memory from the system: blocks aligned to their own size (the node pool)
// and text buffers the system is asked to back with huge pages.
#ifndef VEXA_PLATFORM_MEMORY_H
#define VEXA_PLATFORM_MEMORY_H

#include <cstddef>

// Maps `bytes` of zero-filled memory aligned to `bytes` (a power of two), with
// huge pages asked for; NULL when the system has none to give.
void* npMemoryMapAligned(size_t bytes);
// Gives a block of npMemoryMapAligned back.
void npMemoryUnmap(void* block, size_t bytes);

// A text buffer of `bytes` (contents undefined), or NULL; free it with
// npTextBufferFree. The pages the buffer covers are advised to be huge ones: a
// 100 MB file then reads in with some fifty page faults instead of 25,000.
char* npTextBufferNew(size_t bytes);
void npTextBufferFree(char* buffer);

#endif
