// SPDX-License-Identifier: MIT
// File-system services the importer needs: reading a file whole, listing a
// folder without following links, writing a file so that it appears complete
// or not at all, a monotonic clock for progress lines, and Ctrl+C as a request
// to stop. Only platform/ makes these system calls.
#ifndef VEXA_PLATFORM_DATA_FILES_H
#define VEXA_PLATFORM_DATA_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Called while a long read goes on; returning false stops it (ECANCELED).
using NPreadTick = bool (*)(void* context, uint64_t done, uint64_t total);

// Reads the file at `path` whole into `out`. A file larger than `max_bytes` is
// not read (EFBIG); a folder gives EISDIR. Returns 0 or the errno of the failure.
int npPlatformReadFile(const char* path, std::string* out, uint64_t max_bytes, NPreadTick tick,
                       void* context);

// A read-only view of the regular file at `path` whole (the system's cached
// copy, nothing read into fresh memory), opened as npPlatformReadFile opens it;
// free it with npPlatformUnmapFile(view, size). Returns 0 or the errno of the
// failure (EFBIG past `max_bytes`); ENOTSUP for an empty file or one that
// cannot be mapped, which the caller then reads instead.
int npPlatformMapFile(const char* path, uint64_t max_bytes, const char** view, size_t* size);
void npPlatformUnmapFile(const char* view, size_t size);

// Reads standard input whole into `out`, as npPlatformReadFile does a file.
int npPlatformReadStdin(std::string* out, uint64_t max_bytes, NPreadTick tick, void* context);

// True when `a` and `b` name the same file (device and inode; "-" is standard
// input). False when either cannot be found.
bool npPlatformSameFile(const char* a, const char* b);

// The size of a regular file in bytes (0 for anything else or nothing).
uint64_t npPlatformFileSize(const char* path);

// True when something (of any kind) has that name.
bool npPlatformExists(const char* path);

// True when `path` names a folder (a link to one counts: the user named it).
bool npPlatformIsFolder(const char* path);

// One entry of a folder, as lstat sees it: a link is reported as a link, never
// as what it points to.
enum : int32_t { kNPentryFile = 0, kNPentryFolder = 1, kNPentryLink = 2, kNPentryOther = 3 };
struct NPfolderEntry {
    std::string name;
    int32_t kind;
    uint64_t size;       // bytes (a link: the length of its target text)
    int64_t mtime;       // seconds since 1970
};
// Lists the entries of the folder at `path` (without "." and ".."), sorted by
// name. `path` itself may be a link to a folder only when `follow` is set (the
// folder the user named); below it nothing is followed. Returns 0 or errno.
int npPlatformListFolder(const char* path, std::vector<NPfolderEntry>* out, bool follow = false);

// Writes `length` bytes into a new temporary file in the folder of `path`;
// its name goes to *temp_path. Returns 0 or the errno of the failure (the
// temporary file is then already removed).
int npPlatformWriteTemp(const char* path, const char* text, size_t length, std::string* temp_path);
// Renames a temporary file over `path` (0 or errno), or removes it.
int npPlatformCommitTemp(const std::string& temp_path, const char* path);
void npPlatformDiscardTemp(const std::string& temp_path);

// The path of the file an open stream reads (false when it cannot be had).
bool npPlatformStreamPath(FILE* file, std::string* path);

// True when standard error is a terminal (a progress line rewritten in place
// with '\r' belongs there, not in a redirected file).
bool npPlatformErrorsOnTerminal();

// Seconds on a monotonic clock.
double npPlatformSeconds();

// From this call on, Ctrl+C (and SIGTERM) only raise a flag that long work
// polls with npPlatformInterrupted().
void npPlatformCatchInterrupt();
bool npPlatformInterrupted();

#endif
