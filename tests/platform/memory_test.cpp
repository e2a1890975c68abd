// SPDX-License-Identifier: MIT
// Large memory: read-only views of files (and a file cut short under one), and
// blocks handed back with their pages already faulted in.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

struct TempFile {
    std::string path;
    int fd = -1;
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/vexa-memory-XXXXXX";
        fd = mkstemp(name);
        path = name;
        if (fd >= 0 && write(fd, text.data(), text.size()) != (ssize_t)text.size()) {
            close(fd);
            fd = -1;
        }
    }
    ~TempFile() {
        if (fd >= 0) close(fd);
        unlink(path.c_str());
    }
};

std::string pattern(size_t bytes) {
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; i++) text[i] = (char)('a' + i % 26);
    return text;
}

// ## memory-1: a view holds the file's bytes, also after the file is closed;
// nothing to map gives none
TEST(MemoryFileView, HoldsTheFile) {
    const std::string text = pattern(3 * 4096 + 17);
    TempFile file(text);
    ASSERT_GE(file.fd, 0);
    const char* view = npMemoryMapFile(file.fd, text.size());
    ASSERT_NE(view, nullptr);
    close(file.fd);
    file.fd = -1;
    EXPECT_EQ(std::string(view, text.size()), text);                          // memory-1.1
    npMemoryUnmapFile(view, text.size());
    EXPECT_EQ(npMemoryMapFile(-1, 10), nullptr);                             // memory-1.2
    EXPECT_EQ(npMemoryMapFile(0, 0), nullptr);
}

// ## memory-2: a file cut short while its view is read: the bytes past the new
// end read as zeros, those before it as they were, and the process goes on
TEST(MemoryFileView, FileCutShort) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const std::string text = pattern(8 * page);
    TempFile file(text);
    ASSERT_GE(file.fd, 0);
    const char* view = npMemoryMapFile(file.fd, text.size());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(ftruncate(file.fd, (off_t)(2 * page)), 0);
    size_t zeros = 0;
    for (size_t i = 2 * page; i < text.size(); i++) zeros += view[i] == '\0';
    EXPECT_EQ(zeros, text.size() - 2 * page);                                 // memory-2.1
    EXPECT_EQ(std::string(view, 2 * page), text.substr(0, 2 * page));         // memory-2.2
    npMemoryUnmapFile(view, text.size());
}

// Killed by SIGBUS, or ended by the sanitizer's own handler that reports it.
bool diedOfBusError(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3;
}

// ## memory-3: a SIGBUS outside every view still ends the process
TEST(MemoryFileViewDeathTest, OtherBusErrorsStayFatal) {
    TempFile file(pattern(4 * 4096));
    ASSERT_GE(file.fd, 0);
    const char* view = npMemoryMapFile(file.fd, 4096);  // the handler is in place
    ASSERT_NE(view, nullptr);
    EXPECT_EXIT(
        {
            char* other = (char*)mmap(nullptr, 4 * 4096, PROT_READ, MAP_SHARED, file.fd, 0);
            if (other == MAP_FAILED || ftruncate(file.fd, 0) != 0) _exit(3);
            volatile char c = other[2 * 4096];
            (void)c;
            _exit(0);
        },
        diedOfBusError, "");
    npMemoryUnmapFile(view, 4096);
}

// Whether the mapping holding `p` is advised for huge pages (its VmFlags in
// /proc/self/smaps name "hg").
bool advisedHuge(const void* p) {
    FILE* f = fopen("/proc/self/smaps", "r");
    if (!f) return false;
    char line[512];
    bool inside = false, huge = false;
    while (fgets(line, sizeof line, f)) {
        unsigned long lo = 0, hi = 0;
        if (sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && strchr(line, '-') < strchr(line, ' ')) {
            inside = (uintptr_t)p >= lo && (uintptr_t)p < hi;
        } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            huge = strstr(line, " hg") != nullptr;
            break;
        }
    }
    fclose(f);
    return huge;
}

// ## memory-4: a block made now is aligned to its size, zero, and all of it
// resident before anyone writes to it; huge pages are asked for only when wanted
TEST(MemoryBlocks, MadeNowIsResident) {
    const size_t bytes = size_t(2) << 20;
    for (bool huge : {false, true}) {
        SCOPED_TRACE(huge ? "huge pages asked for" : "small pages");
        void* block = npMemoryMapAlignedNow(bytes, huge);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(advisedHuge(block), huge);                                      // memory-4.4
        EXPECT_EQ((uintptr_t)block % bytes, 0u);                                  // memory-4.1
        const size_t page = (size_t)sysconf(_SC_PAGESIZE);
        std::vector<unsigned char> resident(bytes / page);
        ASSERT_EQ(mincore(block, bytes, resident.data()), 0);
        size_t in = 0;
        for (unsigned char r : resident) in += r & 1;
        EXPECT_EQ(in, resident.size());                                           // memory-4.2
        const unsigned char* p = (const unsigned char*)block;
        size_t nonzero = 0;
        for (size_t i = 0; i < bytes; i++) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u);                                                   // memory-4.3
        npMemoryUnmap(block, bytes);
    }
}

}  // namespace
