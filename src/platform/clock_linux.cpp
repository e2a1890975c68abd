// SPDX-License-Identifier: MIT
// The monotonic clock on Linux.
#include "platform/clock.h"

#include <ctime>

// Only the difference between two readings is meaningful.
double npPlatformNowSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double npPlatformThreadCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Nanoseconds become the fraction: 2 s and 500000000 ns give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
