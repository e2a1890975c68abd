// SPDX-License-Identifier: MIT
// Large memory from the system: blocks aligned to their own size (the node pool),
// text buffers the system is asked to back with huge pages, and read-only views
// of files.
#ifndef VEXA_PLATFORM_MEMORY_H
#define VEXA_PLATFORM_MEMORY_H

#include <cstddef>
#include <cstdint>

// Maps `bytes` of zero-filled memory aligned to `bytes` (a power of two), with
// huge pages asked for when `huge`; NULL when the system has none to give.
void* npMemoryMapAligned(size_t bytes, bool huge);
// The same with every page of the block faulted in before it returns: the cost of
// fresh memory (the kernel zeroing it) taken on the calling thread, typically a
// worker preparing memory another thread will fill.
void* npMemoryMapAlignedNow(size_t bytes, bool huge);
// `bytes` of zero-filled memory (page-aligned, huge pages asked for) faulted in
// on several threads at once before it returns, or NULL: for a large store the
// calling thread is about to fill, so the kernel's zeroing does not all fall on it.
void* npMemoryMapResident(size_t bytes);
// Gives a block of npMemoryMapAligned, npMemoryMapAlignedNow or npMemoryMapResident back.
void npMemoryUnmap(void* block, size_t bytes);
// The machine's physical memory in bytes (0 when it cannot be told).
uint64_t npMemoryPhysical();
// Hands the heap's free pages back to the system, in every thread's arena. The
// heap keeps what a large free leaves between live blocks, so memory that a
// long run frees in one place and takes in another would otherwise only grow.
void npMemoryReturnFree();
// Sets the heap up for a long run of drawing, once, when start-up is done:
// every block of 1 MiB or more is a mapping of its own, given
// back whole when freed. The heap's own rule would raise that bound after each
// large free, until the frame's arrays (tens of MB, resized pass to pass) live
// between small blocks and the resident set creeps up for minutes.
void npMemoryHeapSetUp();

// A text buffer of `bytes` (contents undefined), or NULL; free it with
// npTextBufferFree. The pages the buffer covers are advised to be huge ones: a
// 100 MB file then reads in with some fifty page faults instead of 25,000.
char* npTextBufferNew(size_t bytes);
void npTextBufferFree(char* buffer);

// A read-only view of the first `bytes` bytes (at least 1) of the open regular
// file `fd`, or NULL when the file cannot be mapped (the caller reads it
// instead). The view shares the system's cached pages of the file: no copy, and
// no fresh memory to fault in. It stays valid after the file is closed. Should
// the file shrink while the view is in use, the pages past its new end read as
// zero bytes instead of ending the process.
const char* npMemoryMapFile(int fd, size_t bytes);
// Ends a view of npMemoryMapFile (NULL: nothing).
void npMemoryUnmapFile(const char* view, size_t bytes);

#endif
