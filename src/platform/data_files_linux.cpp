// SPDX-License-Identifier: MIT
// File-system services for the importer (see data_files.h), on Linux.
#include "platform/data_files.h"
#include "platform/memory.h"
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

static int readAll(int fd, const struct stat* st, std::string* out, uint64_t max_bytes, NPreadTick tick,
                   void* context, bool keep_open = false);

int npPlatformReadFile(const char* path, std::string* out, uint64_t max_bytes, NPreadTick tick,
                       void* context) {
    out->clear();
    // Regular files only, opened without blocking: a FIFO or a device at the
    // name would hold the read for good or never end (EINVAL, EISDIR).
    int fd = npPlatformOpenRead(path, nullptr);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return e;
    }
    if ((uint64_t)st.st_size > max_bytes) {
        close(fd);
        return EFBIG;
    }
    return readAll(fd, &st, out, max_bytes, tick, context);
}

int npPlatformMapFile(const char* path, uint64_t max_bytes, const char** view, size_t* size) {
    *view = nullptr;
    *size = 0;
    int fd = npPlatformOpenRead(path, nullptr);
    if (fd < 0) return errno;
    struct stat st;
    int result = 0;
    if (fstat(fd, &st) != 0) result = errno;
    else if (!S_ISREG(st.st_mode)) result = ENOTSUP;  // the read says what it is
    else if ((uint64_t)st.st_size > max_bytes) result = EFBIG;
    else if (st.st_size == 0 || !(*view = npMemoryMapFile(fd, (size_t)st.st_size))) result = ENOTSUP;
    if (result == 0) *size = (size_t)st.st_size;
    close(fd);
    return result;
}

void npPlatformUnmapFile(const char* view, size_t size) { npMemoryUnmapFile(view, size); }

// Reads `fd` to its end within the bound, then closes it.
static int readAll(int fd, const struct stat* stp, std::string* out, uint64_t max_bytes, NPreadTick tick,
                   void* context, bool keep_open) {
    const struct stat& st = *stp;
    // A pipe or device has no size: read until its end, still within the bound.
    uint64_t total = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    constexpr size_t kChunk = 8u << 20;
    int result = 0;
    try {
        out->reserve((size_t)total);
        for (;;) {
            size_t old = out->size();
            if (old >= max_bytes + 1) {
                result = EFBIG;
                break;
            }
            size_t want = (size_t)std::min<uint64_t>(kChunk, max_bytes + 1 - old);
            out->resize(old + want);
            ssize_t n = read(fd, out->data() + old, want);
            if (n < 0 && errno == EINTR) {
                out->resize(old);
                if (tick && !tick(context, old, total)) {
                    result = ECANCELED;
                    break;
                }
                continue;
            }
            if (n < 0) {
                result = errno;
                out->resize(old);
                break;
            }
            out->resize(old + (size_t)n);
            if (n == 0) break;
            if (out->size() > max_bytes) {
                result = EFBIG;
                break;
            }
            if (tick && !tick(context, out->size(), total)) {
                result = ECANCELED;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result = ENOMEM;
    }
    if (!keep_open) close(fd);
    if (result != 0) {
        out->clear();
        out->shrink_to_fit();
    }
    return result;
}

int npPlatformReadStdin(std::string* out, uint64_t max_bytes, NPreadTick tick, void* context) {
    out->clear();
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISREG(st.st_mode) && (uint64_t)st.st_size > max_bytes) return EFBIG;
    return readAll(STDIN_FILENO, &st, out, max_bytes, tick, context, true);
}

bool npPlatformSameFile(const char* a, const char* b) {
    struct stat sa, sb;
    auto get = [](const char* p, struct stat* st) {
        return strcmp(p, "-") == 0 ? fstat(STDIN_FILENO, st) == 0 : stat(p, st) == 0;
    };
    return a && b && get(a, &sa) && get(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

uint64_t npPlatformFileSize(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
}

// Uses lstat, so a link whose target is gone still counts as existing.
bool npPlatformExists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

bool npPlatformIsFolder(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int npPlatformListFolder(const char* path, std::vector<NPfolderEntry>* out, bool follow) {
    out->clear();
    int dir_fd = open(path, O_RDONLY | O_DIRECTORY | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    if (dir_fd < 0) return errno;
    // On success the stream owns dir_fd and closedir closes it; only the failure path closes it by
    // hand.
    DIR* dir = fdopendir(dir_fd);
    if (!dir) {
        int e = errno;
        close(dir_fd);
        return e;
    }
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        struct stat st;
        NPfolderEntry e;
        e.name = d->d_name;
        // Relative to the open folder and never through a link: a link swapped in
        // for a folder while we list cannot take the walk out of the tree.
        if (fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that cannot be examined, for instance one just deleted, keeps its place in
            // the list with zeroed facts.
            e.kind = kNPentryOther;
            e.size = 0;
            e.mtime = 0;
        } else {
            e.kind = S_ISDIR(st.st_mode) ? kNPentryFolder
                     : S_ISLNK(st.st_mode) ? kNPentryLink
                     : S_ISREG(st.st_mode) ? kNPentryFile
                                           : kNPentryOther;
            e.size = (uint64_t)st.st_size;
            e.mtime = (int64_t)st.st_mtime;
        }
        out->push_back(std::move(e));
    }
    closedir(dir);
    // readdir gives no particular order; sorting makes the result repeatable.
    std::sort(out->begin(), out->end(),
              [](const NPfolderEntry& a, const NPfolderEntry& b) { return a.name < b.name; });
    return 0;
}

int npPlatformWriteTemp(const char* path, const char* text, size_t length, std::string* temp_path) {
    std::string p = path;
    size_t slash = p.rfind('/');
    *temp_path = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) +
                 kNPtempImport + "XXXXXX";
    int fd = mkostemp(temp_path->data(), O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        temp_path->clear();
        return e;
    }
    const mode_t mask = (mode_t)npPlatformUmask();
    fchmod(fd, 0666 & ~mask);
    // In pieces, each one's way to the disk begun as soon as it is written,
    // so that the flush at the end waits for the last ones alone.
    constexpr size_t kPiece = (size_t)8 << 20;
    size_t done = 0, started = 0;
    int result = 0;
    while (done < length) {
        const size_t piece_end = std::min(length, (done / kPiece + 1) * kPiece);
        ssize_t n = write(fd, text + done, piece_end - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = n < 0 ? errno : EIO;
            break;
        }
        done += (size_t)n;
        if (done - started >= kPiece || done == length) {
            sync_file_range(fd, (off_t)started, (off_t)(done - started), SYNC_FILE_RANGE_WRITE);  // a hint: fsync decides
            started = done;
        }
    }
    if (result == 0 && fsync(fd) != 0) result = errno;
    if (close(fd) != 0 && result == 0) result = errno;
    if (result != 0) {
        unlink(temp_path->c_str());
        temp_path->clear();
    }
    return result;
}

// The file a rename replaces is freed by the rename when nothing else holds it:
// for a node file of tens of MB that is its blocks given back and its cached
// pages dropped, some 15 ms in the caller. Held open across the rename, it is
// freed instead when a thread of its own closes it. Only a regular file is
// held (opened for reading, no link followed); -1 when there is none.
static int holdReplaced(const char* path) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < ((off_t)1 << 20)) {
        close(fd);
        return -1;
    }
    return fd;
}

static void letGo(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { close(fd); }).detach();
    } catch (...) {
        close(fd);  // no thread to be had: the caller frees it
    }
}

int npPlatformCommitTemp(const std::string& temp_path, const char* path) {
    const int replaced = holdReplaced(path);
    const bool renamed = rename(temp_path.c_str(), path) == 0;
    letGo(replaced);
    if (renamed) {
        // What killed imports left in this folder goes with the next one.
        const std::string p = path;
        const size_t slash = p.rfind('/');
        npPlatformRemoveStaleTemporaries(slash == std::string::npos ? "." : p.substr(0, slash + 1).c_str(),
                                         kNPtempStaleSeconds);
        return 0;
    }
    int e = errno;
    unlink(temp_path.c_str());
    return e;
}

void npPlatformDiscardTemp(const std::string& temp_path) {
    // An empty name, as a failed npPlatformWriteTemp leaves, is ignored.
    if (!temp_path.empty()) unlink(temp_path.c_str());
}

bool npPlatformStreamPath(FILE* file, std::string* path) {
    if (!file) return false;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
    char buffer[4096];
    ssize_t n = readlink(link, buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    // readlink adds no terminating NUL, so the length must come from n.
    path->assign(buffer, (size_t)n);
    return true;
}

bool npPlatformErrorsOnTerminal() { return isatty(STDERR_FILENO) == 1; }

double npPlatformSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Process-wide as the signal is: the handler only sets it (sig_atomic_t), and
// the import's loop on the main thread reads it.
static volatile sig_atomic_t s_interrupted = 0;

// Only the flag: the work stops at its next poll and removes what it had begun
// writing, so no half-written file is left behind.
static void onInterrupt(int) { s_interrupted = 1; }

void npPlatformCatchInterrupt() {
    struct sigaction sa;
    // Zeroed flags leave SA_RESTART off, so a blocked read returns EINTR rather than resuming
    // unseen.
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool npPlatformInterrupted() { return s_interrupted != 0; }
