// SPDX-License-Identifier: MIT
// Benchmark support: clock, medians, printed figures, files, memory and the
// allocation count.
#include "bench_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

//------------------------------------------------------------------------------
// Clock and medians
//------------------------------------------------------------------------------

double benchNow() {
    // The monotonic clock isn't moved when the system time is set. Only the difference between two
    // readings means anything.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Each variant times itself and returns seconds, so its own set-up and the `before` call stay out
// of the figure. Results come back in the order of `variants`, whatever order they ran in.
// `rounds` must be at least 1, since the median and minimum are read from the samples.
std::vector<double> benchMedians(const std::vector<std::function<double()>>& variants,
                                 int rounds, std::vector<double>* minimums,
                                 const std::function<void()>& before) {
    std::vector<std::vector<double>> times(variants.size());
    // Each round starts with the next variant: what one leaves behind (memory the
    // system must find again, caches) falls on every variant in turn.
    size_t n = variants.size();
    for (int r = 0; r < rounds; r++)
        for (size_t k = 0; k < n; k++) {
            // With three variants, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
            size_t v = (k + (size_t)r) % n;
            if (before) before();
            times[v].push_back(variants[v]());
        }
    std::vector<double> medians;
    if (minimums) minimums->clear();
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        n = t.size();
        // From here n is the number of samples. Three rounds take t[1]; four take the mean of t[1]
        // and t[2].
        medians.push_back(n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2.0);
        if (minimums) minimums->push_back(t.front());
    }
    return medians;
}

//------------------------------------------------------------------------------
// Printed figures
//------------------------------------------------------------------------------

std::string benchFormat(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 511 characters.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

void benchLine(const char* name, double seconds, const std::string& figure) {
    // The wide gap is as long as the "(min ...)" part of the other overload, so the figures of
    // both line up.
    printf("  %-34s %10.2f ms                  %s\n", name, seconds * 1e3, figure.c_str());
}

void benchLine(const char* name, double median, double minimum, const std::string& figure) {
    printf("  %-34s %10.2f ms (min %8.2f)   %s\n", name, median * 1e3, minimum * 1e3,
           figure.c_str());
}

void benchSummary(const std::string& benchmark, const std::string& ours,
                  const std::string& yardstick, const std::string& ratio,
                  const std::string& target, const std::string& verdict) {
    // Fields are split by '|', so none of the texts passed in may contain one.
    printf("SUMMARY|%s|%s|%s|%s|%s|%s\n", benchmark.c_str(), ours.c_str(), yardstick.c_str(),
           ratio.c_str(), target.c_str(), verdict.c_str());
}

void benchRatio(const char* benchmark, const char* ours_name, double ours, const char* yard_name,
                double yardstick, double limit) {
    // A ratio equal to the limit still counts as met: 3 s against 2 s is 1.5, which meets a limit
    // of 2. A limit of 0 or less prints the ratio without a verdict. The yardstick must be above
    // zero.
    double ratio = ours / yardstick;
    std::string target = limit > 0 ? benchFormat("<= %.2f", limit) : "-";
    std::string verdict = limit > 0 ? (ratio <= limit ? "met" : "MISSED") : "-";
    printf("  ratio %s/%s = %.3f   target %s   %s\n", ours_name, yard_name, ratio,
           target.c_str(), verdict.c_str());
    benchSummary(benchmark, benchFormat("%.1f ms", ours * 1e3),
                 benchFormat("%s %.1f ms", yard_name, yardstick * 1e3), benchFormat("%.3f", ratio),
                 target, verdict);
}

//------------------------------------------------------------------------------
// Files and memory
//------------------------------------------------------------------------------

bool benchWriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes what is still buffered, so a full disk may show only here. fclose stands
    // first in the condition so that the file is closed even after a short write.
    ok = fclose(f) == 0 && ok;
    if (!ok) fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// One "Name: N kB" field of a /proc/self file, in bytes.
static int64_t procBytes(const char* file, const char* field) {
    FILE* f = fopen(file, "r");
    // -1 stands for a file that can't be opened as well as for a field that isn't found.
    if (!f) return -1;
    char line[256];
    int64_t value = -1;
    size_t n = strlen(field);
    while (fgets(line, sizeof line, f)) {
        // The colon test rejects longer names that merely begin with the field. "VmHWM:  2048 kB"
        // yields 2048 * 1024 = 2097152; strtoll skips the blanks and stops at the unit.
        if (strncmp(line, field, n) == 0 && line[n] == ':') {
            value = strtoll(line + n + 1, nullptr, 10) * 1024;
            break;
        }
    }
    fclose(f);
    return value;
}

// The kernel's high-water mark covers the process's whole life so far, so an earlier, larger step
// hides a later, smaller one.
int64_t benchPeakRss() { return procBytes("/proc/self/status", "VmHWM"); }
int64_t benchCurrentRss() { return procBytes("/proc/self/status", "VmRSS"); }
int64_t benchHugePageRss() { return procBytes("/proc/self/smaps_rollup", "AnonHugePages"); }

//------------------------------------------------------------------------------
// Allocation count
//------------------------------------------------------------------------------

// glibc's own allocator under its internal names.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* ptr, size_t size);
extern "C" void __libc_free(void* ptr);

// Executable TLS: reading it never allocates, so it is safe inside malloc.
static thread_local bool t_counting = false;
static thread_local int64_t t_count = 0;

// Defining these functions replaces the C library's for the whole program. They must forward to
// the __libc_ names, because calling malloc here would recurse without end.
extern "C" void* malloc(size_t size) {
    if (t_counting) t_count++;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    if (t_counting) t_count++;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* ptr, size_t size) {
    // Counts one call even if the block grows in place. The count is of calls, not bytes, and free
    // leaves it alone.
    if (t_counting) t_count++;
    return __libc_realloc(ptr, size);
}

extern "C" void free(void* ptr) { __libc_free(ptr); }

void benchAllocCountBegin() {
    // Both variables belong to the calling thread: allocations by other threads aren't counted,
    // and benchAllocCountEnd must run on the same thread. Pairs don't nest, as a second begin
    // restarts the count at 0.
    t_count = 0;
    t_counting = true;
}

int64_t benchAllocCountEnd() {
    t_counting = false;
    return t_count;
}
