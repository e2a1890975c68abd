// SPDX-License-Identifier: MIT
// A monotonic clock for the parts that measure intervals (head-tracking
// timeouts, easing): never steps back when the wall clock is changed.
#ifndef VEXA_PLATFORM_CLOCK_H
#define VEXA_PLATFORM_CLOCK_H

// Seconds since an arbitrary fixed point in the past (CLOCK_MONOTONIC).
double npPlatformNowSeconds();
// Seconds the calling thread has spent on a core (CLOCK_THREAD_CPUTIME_ID):
// what a stage costs whatever else the machine is doing.
double npPlatformThreadCpuSeconds();

#endif
