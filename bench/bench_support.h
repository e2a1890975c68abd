// SPDX-License-Identifier: MIT
// Benchmark support: the clock, side-by-side runs of several variants, the printed
// figures and their summary rows, temporary files, the memory figures of this
// process and a count of the allocations made on the calling thread.
// The allocation count replaces malloc, calloc, realloc and free for the whole
// benchmark program (forwarding to glibc's own), so it counts GL's allocations too.
#ifndef VEXA_BENCH_SUPPORT_H
#define VEXA_BENCH_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Seconds on the monotonic clock.
double benchNow();

// Runs every variant `rounds` times, the variants taking turns (each round starting
// with the next one) so that drift of the machine falls on all of them alike. Each
// variant returns the seconds of its timed part (set-up and clean-up stay outside
// it). Returns the median of each variant, and its minimum in *minimums.
// `before`, when given, runs before every variant, outside the time.
std::vector<double> benchMedians(const std::vector<std::function<double()>>& variants,
                                 int rounds, std::vector<double>* minimums = nullptr,
                                 const std::function<void()>& before = {});

// Prints "  <name>  <ms> ms  <figure>" lines and summary rows. A summary row is one
// line "SUMMARY|<benchmark>|<ours>|<yardstick>|<ratio>|<target>|<verdict>" that
// bench/run.sh gathers into the closing table.
void benchLine(const char* name, double seconds, const std::string& figure);
// The same with the fastest round beside the median.
void benchLine(const char* name, double median, double minimum, const std::string& figure);
// Prints the ratio ours/yardstick and its target (met when ratio <= limit, or no
// limit when limit <= 0) and emits the summary row.
void benchRatio(const char* benchmark, const char* ours_name, double ours, const char* yard_name,
                double yardstick, double limit);
void benchSummary(const std::string& benchmark, const std::string& ours,
                  const std::string& yardstick, const std::string& ratio,
                  const std::string& target, const std::string& verdict);
std::string benchFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes `text` to `path`; false (after a message on stderr) when it cannot.
bool benchWriteFile(const std::string& path, const std::string& text);

// Peak and current resident set of this process in bytes (VmHWM, VmRSS).
int64_t benchPeakRss();
int64_t benchCurrentRss();
// Resident memory backed by transparent huge pages (AnonHugePages), in bytes.
int64_t benchHugePageRss();

// Counts malloc, calloc and realloc calls made on the calling thread between
// begin and end (other threads, GL's workers among them, are not counted).
void benchAllocCountBegin();
int64_t benchAllocCountEnd();

// Keeps the compiler from dropping a computation whose result is otherwise unused.
template <typename T>
inline void benchKeep(const T& value) { asm volatile("" : : "g"(&value) : "memory"); }

#endif
